// Unloading the library closes every unit that is still open.
