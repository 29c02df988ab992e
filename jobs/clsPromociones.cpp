#include "clsPromociones.h"

void clsPromociones::LeerPromociones() {}
