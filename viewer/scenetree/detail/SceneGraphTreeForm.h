/*
 * Builds the panel in code: setupUi stacks a strip 6 pixels high over a frame that takes the rest,
 * and splits that frame between the row container and a vertical scroll bar. The pointers are null
 * until it has run, so it comes before any use of them. The widgets are made with a parent inside
 * the panel's tree, so Qt deletes them with the panel and the struct frees nothing.
 */
#pragma once

#include <QtCore/QVariant>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace kyd::detail {

// The scene tree panel's widgets: a thin strip above the list area, which
// holds the row container and the panel's own scroll bar.
struct SceneGraphTreeForm {
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* decoframe = nullptr;
    QWidget* sceneGraphFrame = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* content = nullptr;
    QScrollBar* verticalScrollBar = nullptr;

    void setupUi(QWidget* panel)
    {
        panel->setObjectName(QStringLiteral("SceneGraphTreeWidget"));
        panel->setWindowTitle(QStringLiteral("SceneGraphTreeWidget"));
        panel->resize(389, 876);
        verticalLayout_2 = new QVBoxLayout(panel);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        decoframe = new QWidget(panel);
        decoframe->setObjectName(QStringLiteral("decoframe"));
        decoframe->setFixedHeight(6);
        decoframe->setProperty("class", QStringLiteral("backDarker"));
        // A plain QWidget does not paint a style-sheet background without this attribute.
        decoframe->setAttribute(Qt::WA_StyledBackground, true);
        verticalLayout_2->addWidget(decoframe);
        sceneGraphFrame = new QWidget(panel);
        sceneGraphFrame->setObjectName(QStringLiteral("sceneGraphFrame"));
        sceneGraphFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The frame takes keyboard focus on a click but is not a Tab stop.
        sceneGraphFrame->setFocusPolicy(Qt::ClickFocus);
        horizontalLayout_2 = new QHBoxLayout(sceneGraphFrame);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        content = new QWidget(sceneGraphFrame);
        content->setObjectName(QStringLiteral("content"));
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        horizontalLayout_2->addWidget(content);
        verticalScrollBar = new QScrollBar(Qt::Vertical, sceneGraphFrame);
        verticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
        // Added after the container, so it sits at its right in a left-to-right layout; the
        // container's Expanding policy gives it the width the bar leaves over.
        horizontalLayout_2->addWidget(verticalScrollBar);
        verticalLayout_2->addWidget(sceneGraphFrame);
    }
};

} // namespace kyd::detail
