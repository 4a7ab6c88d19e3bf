#include "platform/power_off.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>

namespace kivo {

namespace {

std::atomic<bool> powerOffDisabled{false};

class LogindPowerOff : public PowerOffService {
public:
    bool PowerOff() override {
        if (powerOffDisabled) return false;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            "PowerOff");
        // Not interactive: the run ends unattended, and an authentication
        // prompt nobody answers would only keep the machine on.
        call << false;
        return bus.call(call).type() == QDBusMessage::ReplyMessage;
    }
};

LogindPowerOff logind;
PowerOffService* current = &logind;

}  // namespace

PowerOffService& PowerOff() { return *current; }

void SetPowerOffService(PowerOffService* service) { current = service ? service : &logind; }

void DisablePowerOffForTesting() { powerOffDisabled = true; }

}  // namespace kivo
