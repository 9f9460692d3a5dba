/*
 * Holds one node of the style tree and supplies its label, sample picture, cell sizes and XML. A
 * node enters its parent's list when it is constructed, and the parent deletes it. An svg element
 * is rendered from its own text; the other elements with a sample are drawn by the legend from a
 * small sheet made of the opened text and the node's layer. Both ways end in SetSample, and a
 * failure before that leaves the old picture in place. The legend comes from the context and is
 * reused, so each drawing sets it up again.
 */
#include "dialogs/StyleNode.h"

#include "api/framework/Framework.h"
#include "api/legend/Legend.h"
#include "dialogs/StylePreview.h"
#include "foundation/core/Result.h"
#include "foundation/core/String.h"
#include "foundation/io/InputStream.h"
#include "graphics/bitmap/Bitmap.h"

#include <QFontMetrics>
#include <QWidget>

using namespace ZandrivelCore;

namespace {

// Samples are drawn at the tree's icon size.
constexpr int32_t KSampleSidePixels = 64;
// Room around a sample in its cell.
constexpr int KSampleCellMargin = 4;
// The tool tip of a layer whose conditions are never reached.
const char* const KUnreachableConditionsTip =
    "enableDefault is on beside conditions: the layer's default style matches every object first, "
    "so none of its conditions is ever used";

} // namespace

CStyleNode::CStyleNode(const TContext& context, const CStyleTreeNode& xml, CStyleNode* parent)
    : m_context(context), m_parent(parent) {
    // The position in this list is the node's row, so nodes must be constructed in document order.
    if (m_parent)
        m_parent->m_children.append(this);
    BuildFromXml(xml);
}

// Deletes the whole subtree. A node does not take itself out of its parent's list, so it must not
// be deleted while the parent lives.
CStyleNode::~CStyleNode() { qDeleteAll(m_children); }

// Handles this node alone: children of the read node are not built here, and the sample stays as
// it was until MakeSample runs.
void CStyleNode::BuildFromXml(const CStyleTreeNode& xml) {
    const TStyleItem& read = xml.item;
    m_item.kind = read.kind;
    m_item.name = read.name;
    m_item.text = read.text;
    m_item.svgText = read.svgText;
    for (const auto& [name, value] : read.attributes)
        m_item.attributes.insert_or_assign(name, value);
    // The label of the read node, which still has the children the layer names come from.
    m_label = QString::fromStdString(StyleNodeLabel(xml));
    const QFont font = m_context.widget ? m_context.widget->font() : QFont();
    // Measured once per label, so that size hints need no font work. Without a widget the
    // application's default font is used.
    m_labelSize = QFontMetrics(font).size(0, m_label);
}

QVariant CStyleNode::Data(int column, int role) const {
    switch (role) {
        case Qt::DisplayRole:
            return column == 0 ? QVariant(m_label) : QVariant();
        case Qt::DecorationRole:
            return column == 1 && m_sample ? QVariant(*m_sample) : QVariant();
        case Qt::SizeHintRole:
            if (column == 0)
                return m_labelSize;
            // A 64 by 40 picture asks for a cell of 68 by 44.
            if (m_sample)
                return m_sample->size() + QSize(KSampleCellMargin, KSampleCellMargin);
            return {};
        case Qt::ToolTipRole:
            // Worked out on each request, so the tip follows attribute edits without a refresh.
            return HasUnreachableConditions(*this) ? QVariant(QString::fromUtf8(KUnreachableConditionsTip))
                                                   : QVariant();
        default:
            return {};
    }
}

CStyleNode* CStyleNode::Child(int index) const {
    return index >= 0 && index < m_children.size() ? m_children[index] : nullptr;
}

int CStyleNode::Row() const {
    if (!m_parent)
        return 0;
    // Searches the parent's list each time, so the row needs no upkeep. The cast is there because
    // the list holds non-const pointers.
    return static_cast<int>(m_parent->m_children.indexOf(const_cast<CStyleNode*>(this)));
}

// An absent attribute and one with an empty value look the same to the caller.
std::string CStyleNode::Attribute(const std::string& name) const {
    const auto found = m_item.attributes.find(name);
    return found == m_item.attributes.end() ? std::string() : found->second;
}

void CStyleNode::SetAttribute(const std::string& name, const std::string& value) {
    if (value.empty())
        m_item.attributes.erase(name);
    else
        m_item.attributes.insert_or_assign(name, value);
}

void CStyleNode::SetAttributes(const std::map<std::string, std::string>& attributes) {
    if (&attributes != &m_item.attributes)
        m_item.attributes = attributes;
}

std::string CStyleNode::ToXml(StyleXmlLayout layout, int depth) const {
    static const TEntityNames KNoEntities;
    return StyleNodeXml(*this, layout, depth, m_context.entities ? *m_context.entities : KNoEntities);
}

bool CStyleNode::MakeSample() {
    // An svg element has its own text to render and so never goes through the legend.
    if (m_item.kind == StyleNodeKind::Element && m_item.name == "svg")
        return MakeSvgSample();
    const StyleSampleType type = SampleTypeOf(m_item);
    return type != StyleSampleType::None && MakeLegendSample(type);
}

bool CStyleNode::MakeSvgSample() {
    if (!m_context.framework || m_item.svgText.empty())
        return false;
    MemoryInputStream stream(m_item.svgText.data(), m_item.svgText.size());
    std::unique_ptr<Bitmap> bitmap = m_context.framework->SvgToBitmap(stream, nullptr, KSampleSidePixels);
    // The first drawing is 64 pixels wide and may come out too tall. At a height of 128 the width
    // becomes 64 * 64 / 128 = 32, which makes the second drawing about 64 high.
    if (bitmap && bitmap->Height() > KSampleSidePixels) {
        // Narrower, so that a tall picture comes to about the row's height.
        const int32_t width = KSampleSidePixels * KSampleSidePixels / bitmap->Height();
        // The first drawing has read from the stream, so the second must start again at the
        // beginning.
        stream.SeekTo(0);
        bitmap = m_context.framework->SvgToBitmap(stream, nullptr, width);
    }
    // Covers a failure of either drawing.
    if (!bitmap)
        return false;
    SetSample(PixmapOfBitmap(*bitmap));
    return true;
}

bool CStyleNode::MakeLegendSample(StyleSampleType type) {
    // The sheet is built from the opened text, so both the text and the legend are needed.
    if (!m_context.legend || !m_context.text)
        return false;
    static const TEntityNames KNoEntities;
    const std::string layer = SampleLayerXml(*this, m_context.entities ? *m_context.entities : KNoEntities);
    // A text whose end tag is written otherwise has nowhere to take the layer:
    // drawn without it, the sample would show nothing of this node.
    const std::string sheet = SampleStyleSheet(*m_context.text, layer);
    if (sheet.empty())
        return false;
    Legend& legend = *m_context.legend;
    // Removes the line added for the node drawn before, which would otherwise show up in this
    // sample.
    legend.Clear();
    // A sheet the compiler refuses leaves the legend's previous one, which
    // would draw another node's sample here.
    if (legend.SetStyleSheetText(sheet) != Result::Success)
        return false;
    legend.SetMinLineHeight(1, "cm");
    legend.SetBackgroundColor(Color(0));
    legend.SetBorder(Color(0), 0, 0, "px");
    // Label elements beside the node get text to show.
    String attributes("Sample");
    attributes.SetAttribute(String("ref"), String("123"));
    // The sample type doubles as the type of the map object, so its enum values must stay those
    // the legend expects.
    legend.AddMapObjectLine(static_cast<int32_t>(type), String("_temp"), 2048, attributes, String());
    Result result(Result::Success);
    const Bitmap drawn = legend.CreateBitmap(2, "cm", Point{}, 0, result);
    // The bitmap is used only if the drawing reported success through the result argument.
    if (result.Code() != Result::Success)
        return false;
    Rect kept;
    const Bitmap trimmed = drawn.Trimmed(TrimAllEdges, kept);
    // Nothing is left after trimming when the node drew nothing visible; the old picture is then
    // kept.
    if (trimmed.Width() <= 0)
        return false;
    SetSample(PixmapOfBitmap(trimmed));
    return true;
}

// Frees the previous picture, so a pointer obtained from Sample must not be kept across a redraw.
void CStyleNode::SetSample(QPixmap picture) { m_sample = std::make_unique<QPixmap>(std::move(picture)); }
