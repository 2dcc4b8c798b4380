#include "platform/win32/user_interface.h"

INT_PTR IsolationAwareDialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND owner,
                                      DLGPROC proc, LPARAM initParam) {
  // A library's manifest is its resource 2. Without one there is no context of its own to
  // enter, and the dialog runs under the caller's.
  ACTCTXA request{};
  request.cbSize = sizeof request;
  request.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.hModule = module;
  request.lpResourceName = MAKEINTRESOURCEA(2);
  HANDLE context = CreateActCtxA(&request);
  ULONG_PTR cookie = 0;
  const bool active = context != INVALID_HANDLE_VALUE && ActivateActCtx(context, &cookie);
  const INT_PTR result = DialogBoxParamA(module, templateName, owner, proc, initParam);
  if (active) DeactivateActCtx(0, cookie);
  if (context != INVALID_HANDLE_VALUE) ReleaseActCtx(context);
  return result;
}
