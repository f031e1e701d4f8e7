// Stands for a wire file that reaches up for a socket: the layer check must
// refuse to compile it.
#include "wire/cp1252.h"

#include "net/rconchannel.h"

int probe() {
    return 0;
}
