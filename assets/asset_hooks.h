#pragma once
// Hands the asset layer's answers to the hooks of the layers below it: animation files
// for LoadAnimation, the models' level of detail and script hooks for the group walk and
// the world's collision dispatch, and models for scene files. The engine start-up
// installs them; tests that load models call it themselves. Safe to call more than once.
namespace gh {

void InstallAssetHooks();

}  // namespace gh
