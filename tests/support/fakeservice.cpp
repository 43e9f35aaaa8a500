#include "fakeservice.h"
