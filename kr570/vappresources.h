#pragma once

// Registers the resources compiled into the app library (the translation
// files ":/en_US.qm" and ":/zh_CN.qm" and the window's tag-button styles).
// A static library's resources are not registered by themselves; call once
// before loading a translation or a style.
void initAppResources();
