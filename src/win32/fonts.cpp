/*
 * Chooses the drawing face once for the whole process by enumerating installed fonts in order of
 * preference. It then builds one font per pixel height from that face and the attributes of the
 * text role, caching each for later calls. Text widths are measured by selecting the cached font
 * for the measuring surface's height into a memory device context. Because `layout_font` goes
 * through `layout_face`, the choice of face is fixed at its first use.
 */
#include "win32/fonts.h"

#include <map>
#include <vector>

#include "view/layout.h"
#include "view/names.h"
#include "win32/text.h"

namespace win32 {

namespace {

// Enumeration callback: it marks the face as found, and returning 0 stops enumeration after the
// first match.
int CALLBACK note_face(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

bool face_installed(HDC dc, const std::wstring& face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  // At most 31 characters are copied; the zero-initialised array keeps the terminator, and longer
  // names are cut short.
  face.copy(query.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  // With `DEFAULT_CHARSET`, the face is found in any of its character sets.
  EnumFontFamiliesExW(dc, &query, note_face, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

std::wstring choose_face() {
  // The layout's face first; then faces with the same metrics' spirit that Chinese Windows
  // and Linux desktops (seen through Wine) carry.
  const std::vector<std::wstring> faces = {wide_of_utf8(view::kFontFace),
                                           L"Microsoft YaHei",
                                           L"WenQuanYi Micro Hei",
                                           L"文泉驿微米黑",
                                           L"Noto Sans CJK SC",
                                           L"SimHei",
                                           L"黑体",
                                           L"SimSun",
                                           L"宋体"};
  HDC dc = GetDC(nullptr);
  std::wstring chosen;
  // Faces are tried in list order, and the first installed one wins.
  for (const std::wstring& face : faces)
    if (face_installed(dc, face)) {
      chosen = face;
      break;
    }
  ReleaseDC(nullptr, dc);
  // None of them: the layout's face, which the font mapper replaces by a GB2312 face.
  return chosen.empty() ? faces.front() : chosen;
}

}  // namespace

const std::wstring& layout_face() {
  // A function-local static, so `choose_face` runs once, on the first call.
  static const std::wstring face = choose_face();
  return face;
}

HFONT layout_font(int pixel_height) {
  // One font per height, never deleted: a returned handle stays valid for the life of the process,
  // and callers must not delete it.
  static std::map<int, HFONT> fonts;
  auto it = fonts.find(pixel_height);
  if (it != fonts.end()) return it->second;
  const view::Font f = view::font_of(view::FontRole::text);  // every role shares these
  LOGFONTW lf{};
  // A negative height asks for the character height in pixels, without internal leading; 16
  // becomes -16.
  lf.lfHeight = -pixel_height;
  lf.lfWeight = f.weight;
  lf.lfItalic = f.italic;
  lf.lfUnderline = f.underline;
  lf.lfStrikeOut = f.strike_out;
  lf.lfCharSet = static_cast<BYTE>(f.charset);
  lf.lfOutPrecision = static_cast<BYTE>(f.out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(f.clip_precision);
  lf.lfQuality = static_cast<BYTE>(f.quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(f.pitch_and_family);
  layout_face().copy(lf.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  fonts.emplace(pixel_height, font);
  return font;
}

int measure_text_width(std::string_view gbk) {
  const int pixels =
      view::font_pixel_height(view::find_control(view::names::kMeasureSurface)->font);
  const std::wstring text = wide_of_host(gbk);
  // A memory context compatible with the screen, so measuring needs no window.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, layout_font(pixels));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The old object is put back before the context is deleted, so the cached font is not left
  // selected in it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cx;
}

}  // namespace win32
