#ifndef FAKESERVICE_H
#define FAKESERVICE_H
#endif
