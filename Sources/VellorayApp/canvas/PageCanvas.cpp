/*
 * Derives a page's geometry, ids and status from the model's draft and grid metrics, and turns
 * pointer positions into drop targets and selections. A change of model, page index, size, draft
 * or metrics runs relayout, which rebuilds the cached values and then the marker. Drags and
 * marquees read that cached geometry and write their result to the model's canvas. The drop target
 * itself lives in the model, so several pages can share it, and its change signal brings the
 * marker up to date.
 */
#include "VellorayApp/canvas/PageCanvas.h"

#include <QHash>
#include <QTimerEvent>
#include <algorithm>

#include "VellorayApp/canvas/ItemPresentation.h"
#include "VellorayApp/images/WallpaperImage.h"
#include "VellorayApp/model/Addresses.h"
#include "VellorayApp/model/SampleData.h"

namespace velloray::app {

using core::Container;
using core::Item;
using core::Uuid;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PageCanvas::PageCanvas(QObject* parent) : QObject(parent) {}

void PageCanvas::setAppModel(AppModel* model) {
  if (model == m_model) {
    return;
  }
  // The old model's objects must be cut off first, or their signals would go on triggering layouts
  // of a page that now shows another model.
  if (m_model) {
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_model->editor(), nullptr, this, nullptr);
    disconnect(m_model->canvas(), nullptr, this, nullptr);
    disconnect(m_model->session(), nullptr, this, nullptr);
  }
  m_model = model;
  if (m_model) {
    connect(m_model->editor(), &DraftEditor::draftChanged, this, &PageCanvas::relayout);
    connect(m_model->session(), &DeviceSession::metricsChanged, this, &PageCanvas::relayout);
    connect(m_model->canvas(), &CanvasSelection::dropTargetChanged, this,
            &PageCanvas::updateDropState);
  }
  Q_EMIT appModelChanged();
  // Runs for a null model too, which empties the page's ids and slots.
  relayout();
}

void PageCanvas::setPageIndex(int index) {
  if (index == m_pageIndex) {
    return;
  }
  m_pageIndex = index;
  Q_EMIT pageIndexChanged();
  relayout();
}

void PageCanvas::setPageWidth(qreal width) {
  if (width == m_width) {
    return;
  }
  m_width = width;
  relayout();
}

void PageCanvas::setPageHeight(qreal height) {
  if (height == m_height) {
    return;
  }
  m_height = height;
  relayout();
}

// Null without a model or with an index outside the draft's pages, for instance after the last
// page was removed. Callers fetch the pointer anew each time and do not store it, because it
// points into the draft.
const core::Page* PageCanvas::page() const {
  if (!m_model || m_pageIndex < 0 || m_pageIndex >= m_model->editor()->pageCount()) {
    return nullptr;
  }
  return &m_model->editor()->draft().layout.pages[static_cast<std::size_t>(m_pageIndex)];
}

void PageCanvas::relayout() {
  // A static empty page gives the reference below something lasting to bind to, so a missing page
  // takes the same path as an empty one.
  static const core::Page kNone;
  const core::Page& items = page() != nullptr ? *page() : kNone;
  const core::GridMetrics metrics = m_model ? m_model->session()->metrics() : core::GridMetrics();
  m_geometry = PageGeometry::make(items, metrics.columns(), metrics.rows(), m_width, m_height);
  // Rebuilt in the same pass as the geometry and in item order, so that itemIds and frames can be
  // matched by index.
  m_ids.clear();
  for (const Item& item : items) {
    m_ids.push_back(item.id());
  }
  const PageStatus status = pageStatus(items, metrics);
  m_status = qs(status.text);
  m_tooFull = status.tooFull;
  Q_EMIT geometryChanged();
  // Comes after the geometry is replaced, because the marker's position is computed from it.
  updateDropState();
}

QVariantList PageCanvas::frames() const {
  QVariantList frames;
  for (const core::GridSlot& slot : m_geometry.slots) {
    const CanvasRect frame = m_geometry.frame(slot);
    frames << QRectF(frame.x, frame.y, frame.width, frame.height);
  }
  return frames;
}

QStringList PageCanvas::itemIds() const { return address::texts(m_ids); }

// The container is compared by page index, so the answer can change with the index as well as with
// the target.
bool PageCanvas::holdsDropTarget() const {
  return m_model && m_model->canvas()->dropTarget() &&
         m_model->canvas()->dropTarget()->container == Container::page(m_pageIndex);
}

QPointF PageCanvas::marker() const {
  return m_marker ? QPointF(m_marker->x, m_marker->y) : QPointF();
}

void PageCanvas::updateDropState() {
  // Cleared first, so that leaving the page, or hovering over an item that takes the drop, removes
  // the marker. A target with neither onto nor before still gets one, behind the last item.
  m_marker.reset();
  if (holdsDropTarget() && !m_model->canvas()->dropTarget()->onto && page() != nullptr) {
    m_marker = markerPosition(m_geometry, *page(),
                              {m_model->canvas()->dropTarget()->before, std::nullopt});
  }
  Q_EMIT dropStateChanged();
}

// The target names this page even when both before and onto are empty, which stands for the end of
// the page.
std::optional<CanvasSelection::DropTarget> PageCanvas::targetAt(qreal x, qreal y) const {
  const core::Page* items = page();
  if (!m_model || items == nullptr) {
    return std::nullopt;
  }
  AppModel* model = m_model;
  const PagePlace place = dropPlace(m_geometry, *items, {x, y}, [model](const Item& item) {
    return model->canvas()->canDrop(item);
  });
  return CanvasSelection::DropTarget{Container::page(m_pageIndex), place.before, place.onto};
}

bool PageCanvas::dragMoved(qreal x, qreal y) {
  if (!m_model || !m_model->canvas()->dragging()) {
    return false;
  }
  // Pointer moves that stay within the same target are filtered out here, so the model is not set
  // again for each of them. The drag is still accepted.
  if (auto target = targetAt(x, y); target && target != m_model->canvas()->dropTarget()) {
    m_model->canvas()->setDropTarget(std::move(target));
  }
  return true;
}

void PageCanvas::dragLeft() {
  // Another page may have claimed the target before this page hears that the drag left; clearing
  // it then would wipe the new one.
  if (holdsDropTarget()) {
    m_model->canvas()->setDropTarget(std::nullopt);
  }
}

bool PageCanvas::dropped(qreal x, qreal y) {
  if (!m_model || !m_model->canvas()->dragging()) {
    return false;
  }
  // The target is worked out again from the release point, so the drop does not depend on the last
  // move. It must be set before performDrop, which is given no position.
  m_model->canvas()->setDropTarget(targetAt(x, y));
  m_model->canvas()->performDrop();
  return true;
}

void PageCanvas::clearSelection() {
  if (m_model) {
    m_model->canvas()->clearSelection();
  }
}

// Without extend, an item the marquee retreats from is dropped again. With extend it stays, since
// the hits add up: starting from A, with B hit so far and C hit now, the result is B, C and the
// selection A, B, C. The caller has to pass the returned list back as hitSoFar on the next step.
QStringList PageCanvas::marqueeMoved(QPointF start, qreal x, qreal y, bool extend,
                                     const QStringList& startSelection,
                                     const QStringList& hitSoFar) {
  const core::Page* items = page();
  if (!m_model || items == nullptr) {
    return hitSoFar;
  }
  const CanvasRect marquee = CanvasRect::spanning({start.x(), start.y()}, {x, y});
  const std::vector<Uuid> hits = marqueeHits(m_geometry, *items, marquee);
  std::vector<Uuid> selection;
  std::vector<Uuid> everHit = address::itemIDs(hitSoFar);
  if (extend) {
    everHit = marqueeSelection(everHit, hits, true);
    selection = marqueeSelection(address::itemIDs(startSelection), everHit, true);
  } else {
    everHit = hits;
    selection = hits;
  }
  // The model's selection changes only through its own operations: clear, then add in order.
  if (address::texts(selection) != m_model->canvas()->selectionList()) {
    m_model->canvas()->clearSelection();
    for (const Uuid& id : selection) {
      m_model->canvas()->click(id, true);
    }
  }
  return address::texts(everHit);
}

}  // namespace velloray::app
