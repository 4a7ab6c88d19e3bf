#pragma once
// Platform layer: power-off.
// Powering the computer off: logind's PowerOff over the system D-Bus. Tests
// install a recorder so that a test run never powers anything off.
namespace kivo {

class PowerOffService {
public:
    virtual ~PowerOffService() = default;
    // True when the request was accepted.
    virtual bool PowerOff() = 0;
};

// The installed service; logind unless a test installed another.
PowerOffService& PowerOff();
// Installs `service` (not owned; nullptr restores logind).
void SetPowerOffService(PowerOffService* service);
// For test programs, called once at start: logind is never asked from then
// on (its service answers "refused"), so no test can power the machine off,
// not even one that restores logind or forgets to install a recorder.
void DisablePowerOffForTesting();

}  // namespace kivo
