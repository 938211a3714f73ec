// The plug-in module is the core library linked whole behind its one exported entry point,
// FMExternCallProc (kept by the linker option --undefined and exported by exports.map).
