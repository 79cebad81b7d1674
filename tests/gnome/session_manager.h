// A stand-in for GNOME's session manager on a test's session bus: the headless shell runs
// without gnome-session, so nothing there owns org.gnome.SessionManager, and a test that
// wants the session inhibited from idling owns the name itself. It answers IsInhibited,
// holds the InhibitedActions property (mutter reads it too) and tells of an inhibitor
// coming and going as gnome-session does (InhibitorAdded, InhibitorRemoved, the property's
// change). Its messages are answered on a thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace gnometest {

class SessionManager {
 public:
  // Owns the name on the bus at `address`; throws where it cannot.
  explicit SessionManager(const std::string& address);
  ~SessionManager();
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // One inhibitor of idle added (true) or the one there removed (false).
  void InhibitIdle(bool on);
  // How many times IsInhibited was asked.
  int asked() const { return asked_; }

  struct Service;

 private:
  std::unique_ptr<Service> service_;
  std::atomic<int> asked_{0};
  std::atomic<bool> inhibited_{false};
  std::thread thread_;
};

}  // namespace gnometest
