// Style tables of front-end classes whose widgets draw elsewhere.
//
// The video dialog's subtitles take key 2 "video_dialog/subtitle_text_style"
// over the plain dialog's keys; the dialog returns this table as its static
// skinner. Built on first request, rebuilt after engine event 999. Main thread.
#pragma once

namespace GUI {
class eStaticSkinner;
}

namespace FrontEnd {

GUI::eStaticSkinner* VideoDialogStaticSkinner();

} // namespace FrontEnd
