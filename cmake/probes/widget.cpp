// Stands for a core file that reaches for a widget: the layer check
// must refuse to compile it.
#include "wire/cp1252.h"

#include <QtWidgets/QWidget>

int probe() {
    return 0;
}
