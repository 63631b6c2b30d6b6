// The status bar's tool pane: the current tool's name, a square of the pen's
// colour and the pen width, as in "■ 画笔 · 4".
//
//   auto* pane = new CToolStatusPane(statusBar);
//   pane->Show(ToolName(view), view->GetPenColor(), view->GetPenWidth());
//   pane->Text();     // "画笔 · 4"
#pragma once

#include <QWidget>

#include "platform/WinTypes.h"

class QLabel;

class CToolStatusPane : public QWidget {
    Q_OBJECT

public:
    explicit CToolStatusPane(QWidget* parent = nullptr);

    void Show(const QString& tool, COLORREF color, int width);
    QString Text() const;
    COLORREF Color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    QString m_text;
    COLORREF m_color = 0;
};
