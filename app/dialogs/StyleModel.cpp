/*
 * Turns style-sheet text into a tree of nodes, serves it to Qt's item views and writes it back as
 * text. The constructor reads the text, builds a node for each element read and draws the samples
 * once the tree is complete. A valid index carries a pointer to its node, while the root has no
 * index of its own, so the top-level rows are the root's children. If reading fails there is no
 * root, and the rows, the header and the written text are empty.
 */
#include "dialogs/StyleModel.h"

#include "dialogs/StyleNode.h"

#include <QWidget>

namespace {

// Adds a node before its descendants, which gives the tree order.
void CollectUnreachableConditionLayers(CStyleNode* node, std::vector<CStyleNode*>& layers) {
    if (HasUnreachableConditions(*node))
        layers.push_back(node);
    for (int i = 0; i < node->ChildCount(); ++i)
        CollectUnreachableConditionLayers(node->Child(i), layers);
}

} // namespace

CStyleModel::CStyleModel(QWidget* parent, ZandrivelCore::Framework* framework, const std::string& text,
                         ZandrivelCore::Legend* legend)
    : QAbstractItemModel(parent), m_widget(parent), m_framework(framework), m_legend(legend), m_text(text),
      m_document(ReadStyleTree(m_text)) {
    if (!m_document.root)
        return;
    // The nodes keep these pointers to the text and the entities, so both must outlive them;
    // m_root is the last member and is therefore destroyed first.
    const CStyleNode::TContext context{m_widget, m_framework, m_legend, &m_text, &m_document.entities};
    m_root = std::make_unique<CStyleNode>(context, *m_document.root, nullptr);
    for (const auto& child : m_document.root->children)
        AddSubtree(*child, m_root.get());
    // The nodes hold all that was read; the read tree is not needed again.
    m_document.root.reset();
    // Has to wait until all nodes exist, because a node's siblings appear in its sample.
    UpdateSamples(m_root.get());
}

CStyleModel::~CStyleModel() = default;

void CStyleModel::AddSubtree(const CStyleTreeNode& xml, CStyleNode* parent) {
    const CStyleNode::TContext context{m_widget, m_framework, m_legend, &m_text, &m_document.entities};
    // The parent owns its children from here on.
    auto* node = new CStyleNode(context, xml, parent);
    for (const auto& child : xml.children)
        AddSubtree(*child, node);
}

CStyleNode* CStyleModel::Node(const QModelIndex& index) const {
    if (index.isValid())
        return static_cast<CStyleNode*>(index.internalPointer());
    return m_root.get();
}

QModelIndex CStyleModel::IndexOf(CStyleNode* node, int column) const {
    // The root is what the view knows as the invalid index, so it must not get a valid one.
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->Row(), column, node);
}

QModelIndex CStyleModel::index(int row, int column, const QModelIndex& parent) const {
    // Rejects a row or column outside the parent's counts, and everything below column 1.
    if (!hasIndex(row, column, parent))
        return {};
    CStyleNode* parentNode = Node(parent);
    CStyleNode* child = parentNode ? parentNode->Child(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CStyleModel::parent(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    CStyleNode* parentNode = Node(index)->Parent();
    if (!parentNode || parentNode == m_root.get())
        return {};
    // Column 0 whatever the child's column, because only cells in column 0 have children.
    return createIndex(parentNode->Row(), 0, parentNode);
}

int CStyleModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    CStyleNode* node = Node(parent);
    return node ? node->ChildCount() : 0;
}

int CStyleModel::columnCount(const QModelIndex&) const { return 2; }

QVariant CStyleModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    return Node(index)->Data(index.column(), role);
}

QVariant CStyleModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !m_root)
        return {};
    // The header of column 0 is the root's label; column 1 gets no text.
    return m_root->Data(section, Qt::DisplayRole);
}

Qt::ItemFlags CStyleModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The base flags make a cell enabled and selectable but not editable, so editing in place
    // never starts.
    return QAbstractItemModel::flags(index);
}

std::string CStyleModel::WriteStyleSheet() const {
    if (!m_root)
        return {};
    return m_document.prolog + m_root->ToXml(StyleXmlLayout::Indented, 0);
}

void CStyleModel::MakeSample(CStyleNode* node) {
    // When no new picture was made the old one stays, and the view needs no signal.
    if (!node || !node->MakeSample())
        return;
    const QModelIndex changed = IndexOf(node, 1);
    // The size hint is reported too, since it follows the size of the new picture. The root's
    // index is invalid, so nothing is emitted for it.
    if (changed.isValid())
        Q_EMIT dataChanged(changed, changed, {Qt::DecorationRole, Qt::SizeHintRole});
}

void CStyleModel::UpdateSamples(CStyleNode* node) {
    if (!node)
        return;
    MakeSample(node);
    for (int i = 0; i < node->ChildCount(); ++i)
        UpdateSamples(node->Child(i));
}

std::vector<CStyleNode*> CStyleModel::UnreachableConditionLayers() const {
    std::vector<CStyleNode*> layers;
    if (m_root)
        CollectUnreachableConditionLayers(m_root.get(), layers);
    return layers;
}
