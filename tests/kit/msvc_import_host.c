/* A host built with Microsoft's import format and no C runtime (msvc_import_library.cmake):
   its exit code is 0 when the DLL's exports answered as the header says. */
#include <zqdspapi.h>

int HostEntry(void);
int HostEntry(void) {
  void* graph = ZQDSPAPI_Initialize(0, "iSST", "", 0, 0, ZQDSPAPI_HOST_STANDALONE);
  if (!graph) return 1;
  ZQDSPAPI_CreateComponent(graph, ZQ_COMPONENT_IMMERSIVE, 0, 48000, 48000);
  const uint8_t on = 1;
  const int32_t consumed = ZQDSPAPI_SetParameter(graph, 0, ZQ_IMMERSIVE_ENABLE, 0, &on, 1);
  ZQDSPAPI_DisposeComponent(graph, ZQ_COMPONENT_IMMERSIVE, 0);
  ZQDSPAPI_Free(graph);
  return consumed == 1 ? 0 : 2;
}
