/* The C interface of Zelkav64 as a host sees it: the installed header under include/
   is the one definition of the exports, the records and the codes. */
#ifndef ZELKAV_ZQDSPAPI_H
#define ZELKAV_ZQDSPAPI_H

#include <zqdspapi.h>

#endif
