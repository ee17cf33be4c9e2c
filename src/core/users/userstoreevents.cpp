/*
 * One signal object for the process, made on first instance() call.
 */
#include "userstoreevents.h"

UserStoreEvents *UserStoreEvents::instance()
{
    static UserStoreEvents events;
    return &events;
}
