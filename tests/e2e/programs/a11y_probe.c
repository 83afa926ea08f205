/* a11y_probe.exe: what a screen reader finds in a window of another program.
 * It waits for a visible top-level window with the given title, asks it for
 * its client area's accessible object (AccessibleObjectFromWindow with
 * OBJID_CLIENT), walks the children (AccessibleChildren) and writes, as
 * UTF-8 lines to OUT, the role, name, value, state, location, default action
 * and keyboard shortcut of each, the hit test at each child's centre, the
 * object's focus, the window that has the keyboard focus, and every child
 * window in Z order (its tab order) with its class, text and style.
 *
 *   a11y_probe.exe OUT TITLE [press=N]
 *
 * press=N: after writing, calls accDoDefaultAction on child N of the client
 * object and writes its result. Exit code 0 when the window was found and
 * its object obtained, 2 when no window appeared within 30 s, 3 when the
 * window gave no object. The probe declares itself DPI aware, so that the
 * locations are the screen's own pixels. */
#include <windows.h>
#include <ole2.h>
#include <oleacc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* IID_IAccessible written out: the import library's symbol is a thunk. */
static const GUID kIidAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

static FILE* out;

static void PutText(const wchar_t* text) {
  if (text == NULL) {
    fputs("-", out);
    return;
  }
  fputc('"', out);
  for (const wchar_t* p = text; *p; ++p) {
    wchar_t c[2] = {*p, 0};
    char bytes[8];
    if (*p == L'"' || *p == L'\\') fputc('\\', out);
    if (*p == L'\n') { fputs("\\n", out); continue; }
    if (*p == L'\r') { fputs("\\r", out); continue; }
    int n = WideCharToMultiByte(CP_UTF8, 0, c, 1, bytes, sizeof bytes, NULL, NULL);
    fwrite(bytes, 1, (size_t)n, out);
  }
  fputc('"', out);
}

static void PutBstr(const char* label, HRESULT hr, BSTR text) {
  fprintf(out, " %s=", label);
  PutText(SUCCEEDED(hr) && text ? text : NULL);
  if (text) SysFreeString(text);
}

/* One element: the object itself (child 0) or one of its simple children. */
static void Describe(IAccessible* object, LONG child) {
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = child;
  VARIANT role, state;
  VariantInit(&role);
  VariantInit(&state);
  BSTR text = NULL;
  HRESULT hr = object->lpVtbl->get_accRole(object, id, &role);
  fprintf(out, " role=");
  if (SUCCEEDED(hr) && role.vt == VT_I4) fprintf(out, "0x%lx", (unsigned long)role.lVal); else fputs("-", out);
  hr = object->lpVtbl->get_accName(object, id, &text);
  PutBstr("name", hr, text);
  text = NULL;
  hr = object->lpVtbl->get_accValue(object, id, &text);
  PutBstr("value", hr, text);
  hr = object->lpVtbl->get_accState(object, id, &state);
  fprintf(out, " state=");
  if (SUCCEEDED(hr) && state.vt == VT_I4) fprintf(out, "0x%lx", (unsigned long)state.lVal); else fputs("-", out);
  LONG x = 0, y = 0, w = 0, h = 0;
  hr = object->lpVtbl->accLocation(object, &x, &y, &w, &h, id);
  if (hr == S_OK) fprintf(out, " location=%ld,%ld,%ld,%ld", x, y, w, h); else fputs(" location=-", out);
  text = NULL;
  hr = object->lpVtbl->get_accDefaultAction(object, id, &text);
  PutBstr("action", hr, text);
  text = NULL;
  hr = object->lpVtbl->get_accKeyboardShortcut(object, id, &text);
  PutBstr("shortcut", hr, text);
  if (child != CHILDID_SELF && w > 0 && h > 0) {
    VARIANT hit;
    VariantInit(&hit);
    hr = object->lpVtbl->accHitTest(object, x + w / 2, y + h / 2, &hit);
    if (hr == S_OK && hit.vt == VT_I4) fprintf(out, " hit=%ld", hit.lVal);
    else if (hr == S_OK && hit.vt == VT_DISPATCH) fputs(" hit=object", out);
    else fputs(" hit=-", out);
    VariantClear(&hit);
  }
}

static void DescribeWindowLine(HWND window) {
  wchar_t className[128] = L"";
  wchar_t text[512] = L"";
  GetClassNameW(window, className, 128);
  GetWindowTextW(window, text, 512);
  LONG style = GetWindowLongW(window, GWL_STYLE);
  fprintf(out, " class=");
  PutText(className);
  fprintf(out, " text=");
  PutText(text);
  fprintf(out, " style=0x%lx%s%s%s", (unsigned long)style, (style & WS_TABSTOP) ? " tabstop" : "",
          (style & WS_DISABLED) ? " disabled" : "", (style & WS_VISIBLE) ? " visible" : "");
}

static BOOL CALLBACK FindTitled(HWND window, LPARAM found) {
  wchar_t text[512] = L"";
  HWND* result = (HWND*)found;
  const wchar_t* title = (const wchar_t*)(((LPARAM*)found)[1]);
  if (!IsWindowVisible(window)) return TRUE;
  GetWindowTextW(window, text, 512);
  if (wcscmp(text, title) == 0) {
    *result = window;
    return FALSE;
  }
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 1;
  SetProcessDPIAware();
  out = _wfopen(argv[1], L"wb");
  if (out == NULL) return 1;
  LONG press = -1;
  for (int i = 3; i < argc; ++i)
    if (wcsncmp(argv[i], L"press=", 6) == 0) press = wcstol(argv[i] + 6, NULL, 10);

  LPARAM search[2] = {0, (LPARAM)argv[2]};
  for (int tries = 0; tries < 300 && search[0] == 0; ++tries) {
    EnumWindows(FindTitled, (LPARAM)search);
    if (search[0] == 0) Sleep(100);
  }
  HWND window = (HWND)search[0];
  if (window == NULL) {
    fputs("no window\n", out);
    fclose(out);
    return 2;
  }
  CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  Sleep(300); /* lets the window settle: shown, painted, focused */

  fputs("window", out);
  DescribeWindowLine(window);
  fputc('\n', out);
  GUITHREADINFO thread;
  memset(&thread, 0, sizeof thread);
  thread.cbSize = sizeof thread;
  fputs("keyboard-focus", out);
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &thread) && thread.hwndFocus != NULL) {
    fputs(thread.hwndFocus == window ? " self" : " child", out);
    DescribeWindowLine(thread.hwndFocus);
  } else {
    fputs(" none", out);
  }
  fputc('\n', out);

  IAccessible* object = NULL;
  HRESULT hr = AccessibleObjectFromWindow(window, (DWORD)OBJID_CLIENT, &kIidAccessible, (void**)&object);
  if (FAILED(hr) || object == NULL) {
    fprintf(out, "no object 0x%lx\n", (unsigned long)hr);
    fclose(out);
    return 3;
  }
  LONG count = 0;
  object->lpVtbl->get_accChildCount(object, &count);
  fprintf(out, "object children=%ld", count);
  Describe(object, CHILDID_SELF);
  VARIANT focus;
  VariantInit(&focus);
  hr = object->lpVtbl->get_accFocus(object, &focus);
  if (hr == S_OK && focus.vt == VT_I4) fprintf(out, " focus=%ld", focus.lVal);
  else if (hr == S_OK && focus.vt == VT_DISPATCH) fputs(" focus=object", out);
  else fputs(" focus=-", out);
  VariantClear(&focus);
  fputc('\n', out);

  if (count > 0 && count < 1000) {
    VARIANT* children = (VARIANT*)calloc((size_t)count, sizeof(VARIANT));
    LONG got = 0;
    hr = AccessibleChildren(object, 0, count, children, &got);
    for (LONG i = 0; SUCCEEDED(hr) && i < got; ++i) {
      if (children[i].vt == VT_I4) {
        fprintf(out, "child %ld", children[i].lVal);
        Describe(object, children[i].lVal);
      } else if (children[i].vt == VT_DISPATCH && children[i].pdispVal != NULL) {
        IAccessible* part = NULL;
        HWND partWindow = NULL;
        children[i].pdispVal->lpVtbl->QueryInterface(children[i].pdispVal, &kIidAccessible, (void**)&part);
        fprintf(out, "child object");
        if (part != NULL) {
          Describe(part, CHILDID_SELF);
          if (SUCCEEDED(WindowFromAccessibleObject(part, &partWindow)) && partWindow != NULL) {
            IAccessible* client = NULL;
            DescribeWindowLine(partWindow);
            if (SUCCEEDED(AccessibleObjectFromWindow(partWindow, (DWORD)OBJID_CLIENT, &kIidAccessible,
                                                     (void**)&client)) && client != NULL) {
              fputs(" | client", out);
              Describe(client, CHILDID_SELF);
              client->lpVtbl->Release(client);
            }
          }
          part->lpVtbl->Release(part);
        }
      } else {
        fprintf(out, "child vt=%d", (int)children[i].vt);
      }
      fputc('\n', out);
      VariantClear(&children[i]);
    }
    free(children);
  }
  /* The child windows in Z order: the order Tab visits the tab stops. */
  for (HWND control = GetWindow(window, GW_CHILD); control != NULL; control = GetWindow(control, GW_HWNDNEXT)) {
    fputs("control", out);
    DescribeWindowLine(control);
    fputc('\n', out);
  }
  fflush(out);

  if (press >= 0) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = press;
    hr = object->lpVtbl->accDoDefaultAction(object, id);
    fprintf(out, "pressed %ld 0x%lx\n", press, (unsigned long)hr);
  }
  object->lpVtbl->Release(object);
  fclose(out);
  CoUninitialize();
  return 0;
}
