// Hooks that save and restore drawing and event state around a function body. This build draws into
// no platform port and installs no event handler, so they do nothing; they exist so that bodies can
// bracket their work the same way in every build.
#pragma once

namespace vell {

struct ScratchPort;

inline ScratchPort* CreateScratchPort() {
    return nullptr;
}

inline void DisposeScratchPort(ScratchPort*) {}

// The graphics state around a body.
class PortSaver {
public:
    void Save() {}
    void Restore() {}
};

// The host-event guard around a body.
class CEventHandlerGuard {
public:
    void Install() {}
    void Remove() {}
};

} // namespace vell
