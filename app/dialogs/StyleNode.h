#pragma once

#include "dialogs/StyleTree.h"

#include <map>
#include <memory>
#include <string>

#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QVariant>

class QWidget;

namespace ZandrivelCore {
class Framework;
class Legend;
} // namespace ZandrivelCore

// One row of the style-sheet editor's tree: an XML node below the root
// element (an svg element with all its content is one node), its label and
// the sample picture the engine draws for line, shape and svg elements.
class CStyleNode final : public MStyleTreeNode {
public:
    // What a node draws with and measures its label by; the style-sheet
    // text as opened, which samples are drawn from, and its declared entities.
    struct TContext {
        QWidget* widget = nullptr;
        ZandrivelCore::Framework* framework = nullptr;
        ZandrivelCore::Legend* legend = nullptr;
        const std::string* text = nullptr;
        const TEntityNames* entities = nullptr;
    };

    // Builds the node from the read node and appends it to the parent's children.
    CStyleNode(const TContext& context, const CStyleTreeNode& xml, CStyleNode* parent);
    ~CStyleNode() override;
    CStyleNode(const CStyleNode&) = delete;
    CStyleNode& operator=(const CStyleNode&) = delete;

    // Takes name, kind, text and svg text from the read node, adds its
    // attributes to those kept, and makes the label anew.
    void BuildFromXml(const CStyleTreeNode& xml);
    // What the tree shows in the column for the role.
    QVariant Data(int column, int role) const;
    // The child at the index; null outside 0 to ChildCount() - 1.
    CStyleNode* Child(int index) const;
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    // The index among the parent's children; 0 for the root.
    int Row() const;
    CStyleNode* Parent() const noexcept { return m_parent; }
    const std::string& Name() const noexcept { return m_item.name; }
    const std::map<std::string, std::string>& Attributes() const noexcept { return m_item.attributes; }
    // The named attribute's value; empty when absent.
    std::string Attribute(const std::string& name) const;
    // A non-empty value sets the attribute, an empty one removes it.
    void SetAttribute(const std::string& name, const std::string& value);
    void SetAttributes(const std::map<std::string, std::string>& attributes);
    const QString& Label() const noexcept { return m_label; }
    // The node and its subtree as XML (an svg node: its printed text).
    std::string ToXml(StyleXmlLayout layout, int depth) const;
    // Draws the sample of a line, shape or svg node; true when a new picture
    // replaced the old one. Other nodes, and samples that cannot be drawn,
    // keep what they have.
    bool MakeSample();
    // The sample picture; null when none was drawn.
    const QPixmap* Sample() const noexcept { return m_sample.get(); }

    const TStyleItem& TreeItem() const override { return m_item; }
    const MStyleTreeNode* TreeParent() const override { return m_parent; }
    size_t TreeChildCount() const override { return static_cast<size_t>(m_children.size()); }
    const MStyleTreeNode* TreeChild(size_t index) const override { return m_children[static_cast<qsizetype>(index)]; }

private:
    bool MakeSvgSample();
    bool MakeLegendSample(StyleSampleType type);
    void SetSample(QPixmap picture);

    TContext m_context;
    CStyleNode* m_parent;
    QList<CStyleNode*> m_children;
    QString m_label;
    QSize m_labelSize;
    TStyleItem m_item;
    std::unique_ptr<QPixmap> m_sample;
};
