// Drawing the dialog tree: painting, the two passes of buffered dialogs and
// their buffers.
#include "gui/eDialog.h"
#include "gui/eDialogDraw.h"
#include "gui/ePaintContext.h"

#include "core/eReferenced.h"
#include "render/sprites/eSprite.h"
#include "render/text/eTextRender.h"

#include <algorithm>

namespace GUI {

Core::eConsoleVarInt v_dialogs("v_dialogs", 0, "not 0: every dialog is outlined by its mouse role");
Core::eConsoleVarInt dbg_dialogBuffered("dbg_dialogBuffered", 0,
                                        "not 0: buffered dialogs and what they paint into their buffers are outlined");

namespace {
constexpr uint32_t kAlphaBufferFlags = 0x130040;
constexpr uint32_t kOpaqueBufferFlags = 0x100000;
constexpr uint32_t kOwnBufferKind = 145;

constexpr uint32_t kRed = 0xffff0000u, kYellow = 0xffffff00u, kGreen = 0xff00ff00u, kWhite = 0xffffffffu,
                   kCyan = 0xff00ffffu;
} // namespace

} // namespace GUI

// A plain dialog paints in the pass it belongs to. A buffered one repaints its buffer only when
// dirty, running the buffer pass over itself and its children, then draws the finished picture. In
// the direct pass its children are walked again, so those outside the buffer pass are painted
// afresh above the picture.
void eDialog::Draw(GUI::ePaintContext& context, bool bufferPass)
{
    if (!(m_flags & FlagVisible))
        return;
    // A dialog destroyed by painting (its own or a child's) goes at the next tick.
    GUI::eDispatchScope scope(this);
    bool stale = false;
    if (m_flags & FlagBuffered) {
        EnsureBuffer();
        // Only an empty width or height leaves the buffer null here; the dialog and its children
        // are then skipped and it is not marked clean.
        if (!m_buffer)
            return;
        if (!IsClean()) {
            // Painting may release the buffer (a resize) while the frame still draws into it.
            const eRefPtr<eSprite> target(m_buffer);
            context.PushTarget(*target);
            // Without a background fill nothing would cover the pixels of the previous painting,
            // so the surface is zeroed first.
            if (!(m_flags & FlagFillBackground))
                target->Clear(0);
            PaintSelf(context, true);
            DrawChildren(context, true);
            context.Pop();
            // A buffer made anew meanwhile holds nothing yet: the dialog stays dirty.
            stale = m_buffer != target.Get();
        }
        if (m_buffer && !stale)
            context.DrawPictureAt(*m_buffer, {0, 0});
        // Inside an outer dialog's buffer pass the direct pass is left out, or its dialogs would
        // be frozen into the outer picture.
        if (!bufferPass)
            DrawChildren(context, false);
    } else {
        PaintSelf(context, bufferPass);
        DrawChildren(context, bufferPass);
    }
    // Drawn last, over the content. The first matching role wins, so a draggable drop target is
    // red.
    if (GUI::v_dialogs.value != 0) {
        const uint32_t colour = (m_flags & FlagDropTarget)          ? GUI::kRed
                                : (m_inputFlags & InputDraggable)  ? GUI::kYellow
                                : (m_inputFlags & InputHitTest)    ? GUI::kGreen
                                                                   : GUI::kWhite;
        context.DrawRect({0, 0, m_width, m_height}, colour);
    }
    if (!stale)
        m_flags |= FlagClean;
}

void eDialog::PaintSelf(GUI::ePaintContext& context, bool bufferPass)
{
    // A dialog belongs to one pass only, so walking the tree in both does not paint it twice.
    if (((m_inputFlags & InputBufferPass) != 0) != bufferPass)
        return;
    if (m_flags & FlagFillBackground)
        context.Fill(uint32_t(GetSkinColor(0)));
    OnPaint(context);
    // The frame comes after OnPaint so that the dialog's own content cannot cover it.
    if (m_flags & FlagFrame)
        context.DrawRect({0, 0, m_width, m_height}, uint32_t(GetSkinColor(1)));
    if (GUI::dbg_dialogBuffered.value != 0) {
        if (m_flags & FlagBuffered)
            context.DrawRect({0, 0, m_width, m_height}, GUI::kYellow);
        else if (m_inputFlags & InputBufferPass)
            context.DrawRect({0, 0, m_width, m_height}, GUI::kCyan);
    }
}

void eDialog::DrawChildren(GUI::ePaintContext& context, bool bufferPass)
{
    // A child's painting may add or remove children: the list is walked by index.
    for (size_t i = 0; i < m_children.size(); ++i) {
        eDialog* child = m_children[i];
        context.PushClip(child->GetRect(), bufferPass ? 0 : 1);
        child->Draw(context, bufferPass);
        context.Pop();
    }
}

void eDialog::EnsureBuffer()
{
    if (m_buffer || m_width <= 0 || m_height <= 0)
        return;
    // A longer side is cut to kMaxBufferSide, so the buffer can be smaller than the dialog.
    CreateBuffer({std::min(m_width, kMaxBufferSide), std::min(m_height, kMaxBufferSide)},
                 (m_flags & FlagBufferAlpha) ? GUI::kAlphaBufferFlags : GUI::kOpaqueBufferFlags);
}

void eDialog::CreateBuffer(const Point2i& size, uint32_t spriteFlags)
{
    if (m_buffer)
        ReleaseBuffer();
    // Both sides must be below the limit to try a shared surface; a null reservation falls through
    // to an own sprite. FlagSharedSurface records which kind is held and has to change together
    // with m_buffer.
    if ((m_inputFlags & InputSmallSurface) && size.x < kSmallBufferSide && size.y < kSmallBufferSide) {
        m_buffer = TextRender::ReserveDialogSurface(this, size.x, size.y, spriteFlags);
        if (m_buffer) {
            m_flags |= FlagSharedSurface;
            return;
        }
    }
    m_flags &= ~uint32_t(FlagSharedSurface);
    auto* buffer = new eSprite();
    buffer->CreateSurface(size, GUI::kOwnBufferKind, spriteFlags);
    m_buffer = buffer;
}
