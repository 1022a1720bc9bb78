// The Windows twin of the library's unload hook. Windows calls DllMain with the loader lock
// held, and a thread cannot end while another holds it: an unload that waited for the units'
// worker threads would wait for ever, and one that did not wait would pull the code from under
// them. So the library pins itself when it is loaded: FreeLibrary leaves it in place, with any
// unit the host left open still served, until the process ends. Hosts close their units
// before they unload the library, as the calling order asks.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&DllMain), &self);
  }
  return TRUE;
}
