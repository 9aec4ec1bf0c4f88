#include "server/storage.h"
