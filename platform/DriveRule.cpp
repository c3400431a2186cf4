#include "DriveRule.h"

namespace platform {
namespace {

using Why = DriveChoice::Why;

// Where a medium has to be for its folder to be drive A: without the user
// naming it: plugged in while the machine runs, and never the system's.
bool IsCandidate(const DriveMedium &m)
{
    if (!m.hasMedium || m.systemDisk)
        return false;
    switch (m.kind) {
    case DriveMedium::Kind::Removable:
        return true;
    case DriveMedium::Kind::Fixed:
        // Many sticks and card readers, and every USB disk, call their media fixed.
        return m.bus == DriveMedium::Bus::Usb || m.bus == DriveMedium::Bus::Sd;
    case DriveMedium::Kind::Optical:
    case DriveMedium::Kind::Other:
        break;
    }
    return false;
}

DriveChoice Give(const DriveMedium &m, DriveUse use, Why why)
{
    if (use == DriveUse::Write && m.readOnly)
        return {std::nullopt, Why::ReadOnly};
    return {m.folder, why};
}

} // namespace

DriveChoice ChooseDrive(char letter, DriveUse use, const DriveFacts &facts)
{
    if (facts.variable) {
        if (!facts.variable->hasMedium)
            return {std::nullopt, Why::NotAFolder};
        return Give(*facts.variable, use, Why::Variable);
    }
    if (const auto &own = facts.own;
        own && own->hasMedium && !own->systemDisk && own->kind != DriveMedium::Kind::Optical)
        return Give(*own, use, Why::OwnDrive);
    if (letter != 'A')
        return {std::nullopt, Why::NoMedium};

    const DriveMedium *chosen = nullptr;
    for (const DriveMedium &m : facts.media) {
        if (!IsCandidate(m))
            continue;
        // One medium mounted in two places is still one medium.
        if (chosen && !m.identity.empty() && m.identity == chosen->identity)
            continue;
        if (chosen)
            return {std::nullopt, Why::SeveralMedia};
        chosen = &m;
    }
    if (!chosen)
        return {std::nullopt, Why::NoMedium};
    return Give(*chosen, use, Why::OneMedium);
}

} // namespace platform
