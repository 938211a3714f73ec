// The plug-in module is the plug-in's libraries linked behind their one exported entry point,
// FMExternCallProc (kept by the linker option --undefined and exported by exports.map).
