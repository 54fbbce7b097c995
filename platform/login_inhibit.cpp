#include "platform/login_inhibit.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include "platform/bus.h"

namespace {
struct Answer {
  bool came = false;
  int lock = -1;
};

int TakeAnswer(sd_bus_message* reply, void* data, sd_bus_error*) {
  auto* answer = static_cast<Answer*>(data);
  answer->came = true;
  // An error is no login manager, or a refusal: nothing is held. The
  // descriptor belongs to the message; the lock is a copy of it.
  int fd = -1;
  if (!sd_bus_message_is_method_error(reply, nullptr) && sd_bus_message_read(reply, "h", &fd) > 0)
    answer->lock = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return 0;
}
}  // namespace

int AskLoginManagerForLock(const std::string& what, const std::string& who, const std::string& why,
                           const std::string& mode, int timeoutMs) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return -1;
  Answer answer;
  sd_bus_slot* slot = nullptr;
  if (sd_bus_call_method_async(bus, &slot, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", TakeAnswer, &answer, "ssss",
                               what.c_str(), who.c_str(), why.c_str(), mode.c_str()) >= 0)
    RunBusUntil(bus, timeoutMs, [&answer] { return answer.came; });
  sd_bus_slot_unref(slot);
  // Without a flush: a bus that has stopped reading must not hold us here.
  sd_bus_close_unref(bus);
  return answer.lock;
}
