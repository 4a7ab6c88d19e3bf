#pragma once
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

}  // namespace kivo
