/*
 * Gives the library's version as a number and as dotted text; the text needs two macros so that
 * arguments expand before they are quoted.
 */
#include "alzw/alzw.h"

namespace alzw {

#define ALZW_STRINGIFY_(x) #x
#define ALZW_STRINGIFY(x) ALZW_STRINGIFY_(x)

int version_number() {
  return ALZW_VERSION_NUMBER;
}

const char* version_string() {
  return ALZW_STRINGIFY(ALZW_VERSION_MAJOR) "." ALZW_STRINGIFY(
      ALZW_VERSION_MINOR) "." ALZW_STRINGIFY(ALZW_VERSION_PATCH);
}

}  // namespace alzw
