#pragma once

#include "dialogs/StyleTree.h"

#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemModel>

class CStyleNode;
class QWidget;

namespace ZandrivelCore {
class Framework;
class Legend;
} // namespace ZandrivelCore

// The style sheet as a two-column tree: the labels of the nodes below the
// root element in column 0, their samples in column 1.
class CStyleModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    // Reads the text (UTF-8) and draws every sample; the widget (the parent
    // too) measures the labels. Reading may fail: see ErrorMessage.
    CStyleModel(QWidget* parent, ZandrivelCore::Framework* framework, const std::string& text,
                ZandrivelCore::Legend* legend);
    ~CStyleModel() override;

    // QAbstractItemModel over the nodes: an invalid parent stands for the root,
    // column 1 has no children, every index carries its node.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The tree as indented XML after the kept prolog; empty without a root.
    std::string WriteStyleSheet() const;
    // Empty when the text was read; else why not.
    const std::string& ErrorMessage() const noexcept { return m_document.errorMessage; }
    // Up to 32 bytes of the text where the parser stopped.
    const std::string& ErrorContext() const noexcept { return m_document.errorContext; }
    // The node of a valid index; the root for an invalid one (null when not read).
    CStyleNode* Node(const QModelIndex& index) const;
    CStyleNode* Root() const noexcept { return m_root.get(); }
    // The index of the node in the column; invalid for the root.
    QModelIndex IndexOf(CStyleNode* node, int column) const;
    // Draws the node's sample again; the tree hears of a new picture at once.
    void MakeSample(CStyleNode* node);
    // MakeSample for the node and its subtree, parents before children.
    void UpdateSamples(CStyleNode* node);
    // The layers whose enableDefault leaves their conditions unreachable, in tree order.
    std::vector<CStyleNode*> UnreachableConditionLayers() const;
    // The text as opened.
    const std::string& Text() const noexcept { return m_text; }
    // The declared entities of the opened text, which written text keeps as references.
    const TEntityNames& Entities() const noexcept { return m_document.entities; }

private:
    void AddSubtree(const CStyleTreeNode& xml, CStyleNode* parent);

    QWidget* m_widget;
    ZandrivelCore::Framework* m_framework;
    ZandrivelCore::Legend* m_legend;
    std::string m_text;
    TStyleDocument m_document;
    std::unique_ptr<CStyleNode> m_root;
};
