#include "client/unreached/JPegDec.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

// What the user-interface thread paints: the last picture, as an image and
// as a bitmap at the size it was last painted.
struct CJPegDec::Screen {
  wxWindow* window = nullptr;
  wxImage image;
  wxBitmap scaled;
  std::atomic<uint64_t> shown{0};

  void Take(const JpegImage& picture) {
    wxImage next(picture.width, picture.height, false);
    unsigned char* rgb = next.GetData();
    const uint8_t* p = picture.pixels.data();
    for (size_t i = 0, n = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height); i < n; ++i) {
      rgb[i * 3] = p[i * 4 + 2];
      rgb[i * 3 + 1] = p[i * 4 + 1];
      rgb[i * 3 + 2] = p[i * 4];
    }
    image = std::move(next);
    scaled = wxBitmap();
    ++shown;
    window->Refresh(false);
  }

  void Paint(wxPaintEvent&) {
    wxPaintDC dc(window);
    const wxSize size = window->GetClientSize();
    if (!image.IsOk() || size.x <= 0 || size.y <= 0) return;
    if (!scaled.IsOk() || scaled.GetSize() != size) {
      scaled = wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_NORMAL));
    }
    dc.DrawBitmap(scaled, 0, 0);
  }
};

CJPegDec::CJPegDec() = default;

CJPegDec::~CJPegDec() {
  Stop();
  if (window_ != nullptr && screen_) window_->Unbind(wxEVT_PAINT, &Screen::Paint, screen_.get());
}

bool CJPegDec::Start(wxWindow* window) {
  if (window == nullptr || thread_.joinable()) return false;
  window_ = window;
  screen_ = std::make_shared<Screen>();
  screen_->window = window;
  window->Bind(wxEVT_PAINT, &Screen::Paint, screen_.get());
  thread_ = std::thread([this] { DecodeLoop(); });
  return true;
}

void CJPegDec::Stop() {
  if (!thread_.joinable()) return;
  splitter_.RequestStop();
  thread_.join();
}

int CJPegDec::InputData(const uint8_t* data, size_t size) {
  if (window_ == nullptr) return 1;
  return splitter_.InputData(data, size);
}

void CJPegDec::Repaint() {
  if (window_ != nullptr) window_->Refresh(true);
}

uint64_t CJPegDec::PicturesShown() const { return screen_ ? screen_->shown.load() : 0; }

int CJPegDec::SaveFrame(const std::string& path) {
  const std::vector<uint8_t> frame = splitter_.SlotAtRead();
  if (frame.empty()) return 1;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(frame.data(), 1, frame.size(), file) == frame.size();
  return std::fclose(file) == 0 && written ? 1 : 0;
}

// Each wake-up decodes every frame from the read index up to the write
// index; a frame that does not load or decode is dropped. The picture goes
// to the window's event queue, so the window paints it on its own thread.
void CJPegDec::DecodeLoop() {
  JpegDecoder decoder;
  std::vector<uint8_t> frame;
  while (splitter_.WaitForFrames()) {
    while (splitter_.TakeFrame(&frame)) {
      int width = 0, height = 0;
      if (!decoder.LoadMemory(frame.data(), frame.size(), &width, &height)) continue;
      JpegImage picture;
      if (!decoder.Decode() || !decoder.GetImage(width, height, &picture)) continue;
      width_ = width;
      height_ = height;
      ++decoded_;
      std::shared_ptr<Screen> screen = screen_;
      window_->CallAfter([screen, picture = std::move(picture)] { screen->Take(picture); });
    }
  }
}
