/*
 * Turns a book entry into a connection target, looking its dialect up by name.
 */
#include "addressbook/serverentry.h"

#include "wire/dialect.h"

namespace bw {

ConnTarget targetOf(const ServerEntry& entry) {
    return {entry.address, entry.port, entry.password, dialectFromName(entry.dialect),
            entry.logSecret};
}

} // namespace bw
