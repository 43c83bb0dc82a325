// Preloaded into the program by the tests to damage it: once the file named
// by ALZW_TEST_FAULT_WHEN exists, a thread of its own faults as
// ALZW_TEST_FAULT says (segv, fpe, ill or abort), the way a bug would.

#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void* fault_later(void*) {
  const char* when = std::getenv("ALZW_TEST_FAULT_WHEN");
  const char* how = std::getenv("ALZW_TEST_FAULT");
  while (access(when, F_OK) != 0) usleep(1000);
  if (std::strcmp(how, "segv") == 0) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (std::strcmp(how, "fpe") == 0) {
    volatile int seven = 7, zero = 0;
    volatile int quotient = seven / zero;
    (void)quotient;
  } else if (std::strcmp(how, "ill") == 0) {
    __builtin_trap();
  } else {
    std::abort();
  }
  return nullptr;
}

__attribute__((constructor)) void start_faulting_thread() {
  if (std::getenv("ALZW_TEST_FAULT") == nullptr || std::getenv("ALZW_TEST_FAULT_WHEN") == nullptr)
    return;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, fault_later, nullptr) == 0) pthread_detach(thread);
}

}  // namespace
