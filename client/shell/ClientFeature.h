// A feature of the client (the device list, the live panes, the map, the
// remote configuration, ...): what the operator sees of it and the commands
// it answers. The main frame is made of its features: at its creation it
// lets each one create its panes and dialogs, register its commands and
// provide what others reach (PaneRegistry.h), and at its close it lets each
// one stop and take its windows away. The frame knows no feature by name;
// the program gives it its features (client/app/ClientFeatures.h).
#pragma once

#include <memory>
#include <vector>

class CMainFrame;

class ClientFeature {
 public:
  virtual ~ClientFeature() = default;

  // The frame's creation calls every feature, in the order the features
  // were given, at each of its steps: the panes of the video area (the
  // frame lays them out at once) ...
  virtual void CreateVideoPanes(CMainFrame& frame) {}
  // ... the panes around the video area and the hidden modeless dialogs,
  // with the commands the feature handles (CMainFrame::AddCommand) ...
  virtual void CreatePanes(CMainFrame& frame) {}
  // ... and, once every pane exists and the display mode is set, what the
  // feature starts (lists read, device events, timers).
  virtual void Start(CMainFrame& frame) {}

  // After an operator logged in again and the session lock let go, before
  // the windows the lock put away come back: what the feature shows for the
  // operator follows the one logged in now (Shell()'s operator values).
  virtual void OperatorLoggedIn(CMainFrame& frame) {}

  // The frame's close calls every feature in the opposite order, the last
  // one first, at each step: nothing the feature started reaches the panes
  // any more (events, timers, other libraries) ...
  virtual void Stop() {}
  // ... after the close entry of the operation log, the feature's own
  // shut-down (logouts); its entries leave the pane registry ...
  virtual void ShutDown() {}
  // ... and its windows that must go before the frame (the others go with
  // the frame).
  virtual void DestroyPanes() {}
  // A feature is destroyed with the frame, the last one first; what it
  // still runs then (after a creation that failed) stops.
};

using ClientFeatures = std::vector<std::unique_ptr<ClientFeature>>;
