// Placeholder translation unit: keeps a library target valid while its
// folder has no sources yet.
namespace tarnwick_build_placeholder {}
