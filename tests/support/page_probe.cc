// A library with one export, linked with 4 KiB pages, for the 16 KiB check
// to refuse.
extern "C" __attribute__((visibility("default"))) int VantrelPageProbe() { return 16384; }
