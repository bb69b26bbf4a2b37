// Keeps a layer library valid while its folder has no source yet.
