#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "alzw/alzw.h"

namespace alzw {

// Starts the hidden state of an Encoder or a Decoder: checks the settings,
// then allocates the state and its tables for `reach` codes. On any failure the coder is left
// unstarted, so that its calls return not_started.
// A coder started before keeps its tables' arrays: a new state takes them
// over and clears only what the earlier coding used, so that coding many
// short streams in turn costs no allocation and no page of fresh memory.
template <typename Impl>
Status start_coder(std::unique_ptr<Impl>& impl, const Settings& settings, CheckObserver observer,
                   std::uint64_t reach) {
  std::unique_ptr<Impl> old = std::move(impl);
  const Status valid = settings.validate_wide();
  if (valid != Status::ok) return valid;
  try {
    impl = std::make_unique<Impl>();
  } catch (const std::bad_alloc&) {
    return Status::no_memory;
  }
  if (old != nullptr) {
    impl->take_tables(*old);
    old.reset();
  }
  const Status status = impl->start(settings, observer, reach);
  if (status != Status::ok) impl.reset();
  return status;
}

}  // namespace alzw
