#pragma once

#include <memory>
#include <new>

#include "alzw/alzw.h"

namespace alzw {

// Starts the hidden state of an Encoder or a Decoder: checks the settings,
// then allocates the state and its tables. On any failure the coder is left
// unstarted, so that its calls return not_started.
template <typename Impl>
Status start_coder(std::unique_ptr<Impl>& impl, const Settings& settings, CheckObserver observer) {
  impl.reset();
  const Status valid = settings.validate_wide();
  if (valid != Status::ok) return valid;
  try {
    impl = std::make_unique<Impl>();
  } catch (const std::bad_alloc&) {
    return Status::no_memory;
  }
  const Status status = impl->start(settings, observer);
  if (status != Status::ok) impl.reset();
  return status;
}

}  // namespace alzw
