#pragma once

// Bookkeeping exported by the test build of libserialport (libserialport.so.0 in
// the fake_serialport target's lib/ folder) next to the sp_* functions. Tests load
// the library at run time and resolve these by name, e.g. with
// reinterpret_cast<decltype(&fake_sp_open_count)>(library.resolve("fake_sp_open_count")).
//
// The port table is the JSON file named by QEM_FAKE_SERIAL_PORTS, re-read by every
// sp_list_ports and sp_get_port_by_name call (format in README.md).

#ifdef __cplusplus
extern "C" {
#endif

// Ports opened and not yet closed.
int fake_sp_open_count(void);
// Ports, port lists and configs allocated and not yet freed.
int fake_sp_live_allocations(void);
// Names of every port opened since the last fake_sp_reset_log, comma-separated, in
// order. The text stays valid until the next successful sp_open or fake_sp_reset_log.
const char* fake_sp_opened_names(void);
void fake_sp_reset_log(void);
// Every byte written to any port since the last fake_sp_reset_log, in order. The
// text stays valid until the next call or fake_sp_reset_log.
const char* fake_sp_written(void);
// The most ports open at the same time since the last fake_sp_reset_log.
int fake_sp_peak_open_count(void);

#ifdef __cplusplus
}
#endif
