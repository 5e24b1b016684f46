/*
 * Turns a calibration record into an A4 PDF certificate and writes it to a file. certificatePdf
 * draws the document twice. The first pass, with a total of 0, only counts pages; the second
 * passes that count, so every footer reads "page n of N". draw lays out the heading, the facts,
 * one section per channel, the conclusion and the signature through Page. Page tracks the vertical
 * position in 300 dpi page units and starts a new page, with the old page's footer, when the next
 * block would pass the bottom. Channel graphs reuse the dialogs' field painter, scaled onto the
 * page. writeCertificate stores the bytes atomically and turns a failure code into a message.
 */
#include "certificate/certificate.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "calibration/graph_paint.h"
#include "platform/atomic_file.h"
#include "platform/errors.h"

namespace certificate {

namespace {

using records::Assessment;
using records::Channel;
using records::Record;

// Lengths in mm become page units through Page::mm: 1 mm is about 11.81 units at this resolution.
constexpr int kDpi = 300;
constexpr double kPageWidthMm = 210.0;
constexpr double kPageHeightMm = 297.0;
constexpr double kMarginMm = 15.0;
// This band below the text area holds the footer. need never lets content into it.
constexpr double kFooterMm = 8.0;  // under the text area, for the page's footer
// The graph's field in the dialog's pixels, scaled onto the page.
constexpr int kFieldW = 480;
// The graph is 80 mm wide, about 944.9 units, so one field pixel is about 1.97 units. The field's
// height is 300 × 1.97 ≈ 590.6 units, about 50 mm.
constexpr int kFieldH = 300;
constexpr double kGraphWidthMm = 80.0;
constexpr double kRowMm = 4.3;  // a table row

const QString kFont = QStringLiteral("DejaVu Sans");

QString u(const std::string &s) {
  return QString::fromStdString(s);
}

QString unitText(const std::string &unit) {
  // Known units get their Russian abbreviations; anything else is printed as stored.
  if (unit == "mm") return QStringLiteral("мм");
  if (unit == "um") return QStringLiteral("мкм");
  if (unit == "mm/s") return QStringLiteral("мм/с");
  if (unit == "mA") return QStringLiteral("мА");
  return u(unit);
}

QString channelTitle(const Channel &c) {
  // Any name other than S, W or I2 is titled as an axis.
  if (c.name == "S") return QStringLiteral("Канал S — зазор");
  if (c.name == "W") return QStringLiteral("Канал W — виброперемещение");
  if (c.name == "I2") return QStringLiteral("Токовый выход канала 2");
  return QStringLiteral("Ось %1 — виброскорость").arg(u(c.name));
}

QString kindTitle(const records::Calibration &c) {
  switch (c.kind) {
    case records::Kind::Tables: {
      QStringList names;
      for (const Channel &ch : c.channels)
        names << u(ch.name);
      // The channel names are joined with " и ", and the plural word is chosen when there is more
      // than one: S and W give "каналов S и W".
      return QStringLiteral("Калибровка %1 %2 датчика зазора и виброперемещения")
          .arg(names.size() > 1 ? QStringLiteral("каналов") : QStringLiteral("канала"),
               names.join(QStringLiteral(" и ")));
    }
    case records::Kind::CurrentOutput:
      return QStringLiteral("Калибровка токового выхода канала 2");
    case records::Kind::Axis: {
      // An empty channel list leaves the axis name empty.
      const QString axis = c.channels.empty() ? QString() : u(c.channels.front().name);
      return QStringLiteral("Калибровка оси %1 трехкомпонентного датчика").arg(axis);
    }
  }
  // Reached only for a kind outside the three handled cases.
  return {};
}

QString sensorTypeText(int type) {
  if (type == 1) return QStringLiteral("датчик зазора и виброперемещения (тип 1)");
  if (type == 2) return QStringLiteral("трехкомпонентный датчик виброскорости (тип 2)");
  // Other types are shown by their number alone.
  return QStringLiteral("тип %1").arg(type);
}

// "2026-12-09T14:05:33+03:00" as "09.12.2026 14:05:33".
QString dateTimeText(const std::string &iso) {
  // Shorter text is printed as given. Otherwise the day, month, year and time are picked by
  // position, and the time-zone suffix is dropped.
  if (iso.size() < 19) return u(iso);
  return u(iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " +
           iso.substr(11, 8));
}

QString timeOnly(const std::string &iso) {
  // Only the time of day is kept; the verification table uses it.
  return iso.size() >= 19 ? u(iso.substr(11, 8)) : u(iso);
}

// A number with `decimals` places, or its shortest text when decimals < 0.
QString num(double v, int decimals) {
  // NaN and infinities print as a dash, whatever the decimals.
  if (!std::isfinite(v)) return QStringLiteral("—");
  // Six significant digits: 0.5 gives "0.5", 1234567 gives "1.23457e+06".
  if (decimals < 0) return QString::number(v, 'g', 6);
  return QString::number(v, 'f', decimals);
}

QString signedNum(double v, int decimals) {
  const QString s = num(v, decimals);
  // Only positive values get a plus. Zero and the dash for non-finite values stay bare, and
  // negatives keep their own minus.
  return v > 0 ? QStringLiteral("+") + s : s;
}

// Decimals for values of a unit: S in mm to 3 places, W in um to 2, ...
int decimalsOf(const Channel &c) {
  // Every unit other than mm gets 2 places.
  if (c.unit == "mm") return 3;
  return 2;
}

QString sourceText(const std::string &source) {
  if (source == "bench") return QStringLiteral("стенд");
  if (source == "e140") return QStringLiteral("E-140");
  if (source == "ammeter") return QStringLiteral("амперметр");
  // Any unrecognised source is shown as the operator.
  return QStringLiteral("оператор");
}

QString referenceText(const records::Reference &r) {
  if (r.kind == "bench")
    return QStringLiteral("калибровочный стенд: эталонные значения, как заданы в точках");
  if (r.kind == "e140") {
    // An empty module name or serial is replaced by fixed text. The rate is printed without
    // decimals.
    return QStringLiteral(
               "модуль АЦП %1, заводской № %2, частота ввода %3 Гц, усреднение по %4 "
               "точкам")
        .arg(r.module.empty() ? QStringLiteral("E-140") : u(r.module),
             r.serial.empty() ? QStringLiteral("не сообщен") : u(r.serial),
             QString::number(r.rateHz, 'f', 0), QString::number(r.points));
  }
  if (r.kind == "ammeter") return QStringLiteral("амперметр: показания введены оператором");
  return QStringLiteral("значения введены оператором");
}

QString verdictWords(records::Verdict v) {
  return QString::fromUtf8(records::verdictText(v));
}

QString withinText(bool within) {
  return within ? QStringLiteral("в допуске") : QStringLiteral("вне допуска");
}

QString toleranceText(const Channel &c) {
  const QString unit = unitText(c.unit);
  const records::Tolerance &t = c.tolerance;
  // A positive span makes the percentage relative to the span; otherwise it is relative to the
  // reference. Percent 1 with span 6 in mm reads "±1 % от диапазона 6 мм".
  QString base = t.span > 0 ? QStringLiteral("от диапазона %1 %2").arg(num(t.span, -1), unit)
                            : QStringLiteral("от эталона");
  QString text = QStringLiteral("±%1 % %2").arg(num(t.percent, -1), base);
  // The absolute floor is appended only when it is positive, with the channel's decimals.
  if (t.absolute > 0)
    text += QStringLiteral(", но не менее ±%1 %2").arg(num(t.absolute, decimalsOf(c)), unit);
  return text;
}

QString coefficientName(const std::string &name) {
  if (name == "gain") return QStringLiteral("Коэффициент усиления");
  if (name == "offset") return QStringLiteral("Смещение");
  if (name == "tare") return QStringLiteral("Тарировочный коэффициент");
  return u(name);
}

// widthMm is a request; table scales all columns to fill the text width.
struct Column {
  QString title;
  double widthMm;
};

// Lays out the certificate from top to bottom, page after page.
class Page {
 public:
  Page(QPainter &p, QPdfWriter &writer, const QString &footer, int totalPages)
      : p_(p), writer_(writer), footer_(footer), total_(totalPages) {
    // The text area runs from 15 mm down to 274 mm (297 - 15 - 8), and is 180 mm wide.
    top_ = mm(kMarginMm);
    bottom_ = mm(kPageHeightMm - kMarginMm - kFooterMm);
    left_ = mm(kMarginMm);
    width_ = mm(kPageWidthMm - 2 * kMarginMm);
    y_ = top_;
  }

  // page_ starts at 1 and grows with each new page, so after finish it is the page count.
  int pages() const { return page_; }
  // need draws the footer of each page it leaves. The last page gets its footer only here, so
  // finish must be the final call.
  void finish() { drawFooter(); }

  // 15 mm gives about 177.2 units.
  static double mm(double v) { return v * kDpi / 25.4; }

  QFont font(double points, bool bold = false) const {
    QFont f(kFont);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
  }

  // Room for `height` more, or a new page.
  void need(double height) {
    // A block that fits changes nothing. Otherwise the current page gets its footer, the writer
    // opens a new page, and y returns to the top.
    if (y_ + height <= bottom_) return;
    drawFooter();
    writer_.newPage();
    ++page_;
    y_ = top_;
  }
  void skip(double mmGap) { y_ += mm(mmGap); }

  // Text across the page (wrapped), in a font.
  void paragraph(const QString &text, const QFont &f, int align = Qt::AlignLeft) {
    p_.setFont(f);
    // The text is measured in a very tall box, so the height is that of the fully wrapped text.
    const QRectF bound =
        p_.boundingRect(QRectF(left_, 0, width_, 1e6), align | Qt::TextWordWrap, text);
    need(bound.height());
    p_.drawText(QRectF(left_, y_, width_, bound.height()), align | Qt::TextWordWrap, text);
    y_ += bound.height();
  }

  // Lines of "key: value", the keys in a column of their own, at least
  // keyMm wide and as wide as the widest key.
  void keyValues(const std::vector<std::pair<QString, QString>> &rows, double keyMm) {
    const QFont keyFont = font(9, true), valueFont = font(9);
    const QFontMetricsF keyMetrics(keyFont, &writer_);
    double key = mm(keyMm);
    // The key column is at least keyMm wide, and is widened to the widest key plus 3 mm.
    for (const auto &row : rows)
      key = std::max(key, keyMetrics.horizontalAdvance(row.first) + mm(3));
    const double value = width_ - key;
    for (const auto &[k, v] : rows) {
      p_.setFont(valueFont);
      // Each value wraps in the remaining width. need runs before drawing, so a key and its value
      // never split across pages.
      const QRectF b = p_.boundingRect(QRectF(0, 0, value, 1e6), Qt::TextWordWrap, v);
      const double h = b.height() + mm(0.6);
      need(h);
      p_.setFont(keyFont);
      // An empty key draws nothing, which lets a value continue the entry above, as the second and
      // later references do.
      p_.drawText(QRectF(left_, y_, key, h), Qt::AlignLeft | Qt::AlignTop, k);
      p_.setFont(valueFont);
      p_.drawText(QRectF(left_ + key, y_, value, h),
                  Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, v);
      y_ += h;
    }
  }

  // A ruled table with a shaded header row; numbers centred.
  void table(std::vector<Column> columns, const std::vector<QStringList> &rows) {
    // The columns in proportion, across the page.
    double requested = 0;
    for (const Column &c : columns)
      requested += c.widthMm;
    // Requests are scaled to fill 180 mm: a total of 90 mm doubles every column.
    for (Column &c : columns)
      c.widthMm *= (kPageWidthMm - 2 * kMarginMm) / requested;
    const QFont headFont = font(7, true), cellFont = font(8);
    // A title that does not fit on one line is broken before its unit
    // ("Отклонение,", "мм/с"), never inside it.
    const QFontMetricsF headMetrics(headFont, &writer_);
    for (Column &c : columns) {
      const qsizetype comma = c.title.lastIndexOf(QStringLiteral(", "));
      // A title is broken only at its last ", " and only when it is wider than its column less 2.5
      // mm. The comma stays on the first line.
      if (comma > 0 && headMetrics.horizontalAdvance(c.title) > mm(c.widthMm) - mm(2.5))
        c.title = c.title.left(comma + 1) + QLatin1Char('\n') + c.title.mid(comma + 2);
    }
    double headerH = 0;
    p_.setFont(headFont);
    // The header height is that of the tallest wrapped title, plus 1.6 mm of padding.
    for (const Column &c : columns) {
      const QRectF b = p_.boundingRect(QRectF(0, 0, mm(c.widthMm) - mm(1.5), 1e6),
                                       Qt::AlignCenter | Qt::TextWordWrap, c.title);
      headerH = std::max(headerH, b.height());
    }
    headerH += mm(1.6);
    const double rowH = mm(kRowMm);
    // Room for the header and one row is asked for together, so a header never ends a page alone.
    auto header = [&] {
      need(headerH + rowH);
      double x = left_;
      p_.setFont(headFont);
      for (const Column &c : columns) {
        const QRectF cell(x, y_, mm(c.widthMm), headerH);
        p_.fillRect(cell, QColor(230, 230, 230));
        p_.setPen(QPen(Qt::black, mm(0.2)));
        p_.drawRect(cell);
        p_.drawText(cell.adjusted(mm(0.75), 0, -mm(0.75), 0), Qt::AlignCenter | Qt::TextWordWrap,
                    c.title);
        x += mm(c.widthMm);
      }
      y_ += headerH;
    };
    header();
    for (const QStringList &row : rows) {
      // need(bottom_) always breaks the page here, because y_ is at least top_, which is greater
      // than zero, so y_ + bottom_ exceeds bottom_. The header is then repeated on the new page.
      if (y_ + rowH > bottom_) {
        need(bottom_);  // a new page, the header again
        header();
      }
      double x = left_;
      p_.setFont(cellFont);
      for (size_t i = 0; i < columns.size(); ++i) {
        const QRectF cell(x, y_, mm(columns[i].widthMm), rowH);
        p_.setPen(QPen(Qt::black, mm(0.2)));
        p_.drawRect(cell);
        // A row with fewer entries than columns leaves its last cells empty. Extra entries are not
        // drawn.
        if (static_cast<qsizetype>(i) < row.size())
          p_.drawText(cell.adjusted(mm(0.5), 0, -mm(0.5), 0), Qt::AlignCenter, row[i]);
        x += mm(columns[i].widthMm);
      }
      y_ += rowH;
    }
  }

  // The graph of a channel: the calibration dialog's field, scaled onto the
  // page, with its axis values, captions and a legend.
  void graph(const records::Graph &g, const Channel &c) {
    // Height is 50 mm of field plus 13 mm for the values and caption, reserved together so the
    // whole graph stays on one page.
    const double widthPx = mm(kGraphWidthMm);
    const double scale = widthPx / kFieldW;
    const double heightPx = kFieldH * scale;
    // 14 mm on the left holds the ordinate values and the axis caption.
    const double labelRoom = mm(14);
    const double total = heightPx + mm(13);
    need(total);
    const double x0 = left_ + labelRoom;
    const double y0 = y_ + mm(2);

    // The stored table, the new one and the points, as the dialog holds them.
    std::array<device::CalPoint, device::kGapPoints> points{};
    // All slots start unset (negative ref and voltage). Points with a voltage then fill them from
    // the front with ref 0, which paintGraphField counts as valid.
    for (auto &pt : points)
      pt = {-1.0f, -1.0, 1.0};
    size_t k = 0;
    for (const records::Point &pt : c.points) {
      // Points without a voltage are skipped, and so is anything past kGapPoints.
      if (k >= points.size() || !pt.voltage) continue;
      // The ordinate is the point's value (Kw for W) when there is one, otherwise its reference.
      const double ordinate = pt.value ? *pt.value : pt.reference;
      points[k++] = {0.0f, *pt.voltage, ordinate};
    }
    std::vector<float> stored = g.stored.samples;
    std::vector<float> computed =
        g.computed ? g.computed->samples : std::vector<float>{device::kNoCurveMarker};
    // With a computed table, count is the shorter of the two lengths, so neither table is read
    // past its end.
    const int count =
        static_cast<int>(std::min(stored.size(), g.computed ? computed.size() : stored.size()));
    calibration::GraphSetup s;
    s.xMin = g.xMin;
    s.xMax = g.xMax;
    s.yMin = g.yMin;
    s.yMax = g.yMax;
    // GraphTable holds pointers, so the bounds are copied into locals that live until the field
    // has been painted.
    float storedMin = g.stored.minUs, storedMax = g.stored.maxUs;
    float computedMin = g.computed ? g.computed->minUs : 0.0f;
    float computedMax = g.computed ? g.computed->maxUs : 0.0f;
    // With count 0 both tables stay null, and paintGraphField draws only the grid and the points.
    if (count > 0) s.stored = {&storedMin, &storedMax, stored.data()};
    if (count > 0 && g.computed) s.computed = {&computedMin, &computedMax, computed.data()};
    s.sampleCount = count;
    s.points = points.data();
    // false makes paintGraphField read all kGapPoints slots, which the array above provides for
    // every channel.
    s.eightPoints = false;

    p_.save();
    p_.translate(x0, y0);
    // From here on, one unit is one pixel of the 480 x 300 field.
    p_.scale(scale, scale);
    calibration::paintGraphField(p_, s, kFieldW, kFieldH);
    p_.restore();

    // Axis values, in page units.
    p_.setFont(font(7.5));
    p_.setPen(Qt::black);
    const QFontMetricsF fm(p_.font(), &writer_);
    // The anchors come from the same field size and are scaled like the field, so the values line
    // up with it.
    for (const calibration::AxisLabel &l : calibration::axisLabels(s, kFieldW, kFieldH)) {
      const QPointF at(x0 + l.anchor.x() * scale, y0 + l.anchor.y() * scale);
      const double w = fm.horizontalAdvance(l.text);
      if (l.abscissa) {
        p_.drawText(QPointF(at.x() - w / 2, at.y() + fm.ascent()), l.text);
      } else {
        p_.drawText(QPointF(at.x() - w, at.y()), l.text);
      }
    }
    const QString yCaption = c.name == "S" ? QStringLiteral("S, мм") : QStringLiteral("Kw");
    p_.drawText(QPointF(left_, y0 + fm.ascent()), yCaption);
    p_.drawText(QRectF(x0, y0 + heightPx + mm(4), widthPx, mm(4)), Qt::AlignCenter,
                QStringLiteral("Напряжение Us, В"));

    // Legend beside the field.
    const double lx = x0 + widthPx + mm(5);
    // Legend entries stand 9 mm apart, starting 3 mm below the field's top.
    double ly = y0 + mm(3);
    auto legend = [&](const QColor &colour, bool dot, const QString &text) {
      // The dot swatch imitates a point: a white circle with a red rim on black.
      if (dot) {
        p_.setPen(QPen(QColor(255, 0, 0), mm(0.2)));
        p_.setBrush(Qt::white);
        p_.fillRect(QRectF(lx, ly - mm(2), mm(6), mm(3)), Qt::black);
        p_.drawEllipse(QPointF(lx + mm(3), ly - mm(0.5)), mm(0.9), mm(0.9));
      } else {
        p_.fillRect(QRectF(lx, ly - mm(2), mm(6), mm(3)), Qt::black);
        p_.setPen(QPen(colour, mm(0.5)));
        p_.drawLine(QPointF(lx + mm(0.5), ly - mm(0.5)), QPointF(lx + mm(5.5), ly - mm(0.5)));
      }
      p_.setPen(Qt::black);
      p_.drawText(QRectF(lx + mm(7), ly - mm(2.5), left_ + width_ - lx - mm(7), mm(8)),
                  Qt::AlignLeft | Qt::TextWordWrap, text);
      ly += mm(9);
    };
    legend(QColor(0, 255, 0), false, QStringLiteral("прежняя таблица датчика"));
    legend(QColor(255, 0, 0), false, QStringLiteral("новая таблица"));
    legend(Qt::white, true, QStringLiteral("точки калибровки"));
    // The brush is cleared so that later rectangles are not filled white.
    p_.setBrush(Qt::NoBrush);
    y_ += total;
  }

  // The signature lines, kept together.
  void signature(const QString &operatorName) {
    // 21 mm covers both lines and the gaps between them, keeping them on one page.
    need(mm(21));
    skip(4.5);
    p_.setFont(font(9.5));
    p_.setPen(QPen(Qt::black, mm(0.2)));
    const double line = mm(45);
    p_.drawText(QPointF(left_, y_), QStringLiteral("Калибровку выполнил:"));
    // Both lines start 42 mm from the left margin and run 45 mm. The name follows the first line,
    // in slashes.
    const double x = left_ + mm(42);
    p_.drawLine(QPointF(x, y_ + mm(0.8)), QPointF(x + line, y_ + mm(0.8)));
    p_.drawText(QPointF(x + line + mm(3), y_), QStringLiteral("/ %1 /").arg(operatorName));
    p_.setFont(font(6.5));
    p_.drawText(QRectF(x, y_ + mm(1.2), line, mm(3)), Qt::AlignCenter, QStringLiteral("подпись"));
    y_ += mm(10);
    p_.setFont(font(9.5));
    p_.drawText(QPointF(left_, y_), QStringLiteral("Дата:"));
    p_.drawLine(QPointF(x, y_ + mm(0.8)), QPointF(x + line, y_ + mm(0.8)));
    y_ += mm(6);
  }

  void rule() {
    need(mm(2));
    p_.setPen(QPen(Qt::black, mm(0.35)));
    p_.drawLine(QPointF(left_, y_ + mm(1)), QPointF(left_ + width_, y_ + mm(1)));
    y_ += mm(2);
  }

 private:
  void drawFooter() {
    p_.setFont(font(7));
    p_.setPen(Qt::black);
    // The footer band starts 3 mm below the text area and is 5 mm tall.
    const QRectF area(left_, mm(kPageHeightMm - kMarginMm - kFooterMm + 3), width_, mm(5));
    p_.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, footer_);
    // The first pass passes a total of 0, so it prints only the page number; the page count of the
    // line's width does not change the layout.
    const QString page = total_ > 0 ? QStringLiteral("Страница %1 из %2").arg(page_).arg(total_)
                                    : QStringLiteral("Страница %1").arg(page_);
    p_.drawText(area, Qt::AlignRight | Qt::AlignVCenter, page);
  }

  QPainter &p_;
  QPdfWriter &writer_;
  QString footer_;
  int total_;
  int page_ = 1;
  // All of these are in page units; y_ is the top of the next block.
  double top_, bottom_, left_, width_, y_;
};

void channelSection(Page &page, const Record &r, const Channel &c) {
  const records::Calibration &cal = r.calibration;
  const int d = decimalsOf(c);
  const QString unit = unitText(c.unit);
  page.skip(3);
  // 40 mm is reserved so the heading never ends a page without the lines under it.
  page.need(Page::mm(40));  // the heading with its first lines
  page.paragraph(QStringLiteral("%1, %2").arg(channelTitle(c), unit), page.font(11, true));
  page.skip(1);
  std::vector<std::pair<QString, QString>> facts;
  facts.emplace_back(QStringLiteral("Допуск:"), toleranceText(c));
  // Each coefficient shows its value before and after; a missing "after" shows a dash.
  for (const records::Coefficient &k : c.coefficients) {
    facts.emplace_back(
        coefficientName(k.name) + QStringLiteral(":"),
        QStringLiteral("до калибровки %1, после %2")
            .arg(num(k.before, -1), k.after ? num(*k.after, -1) : QStringLiteral("—")));
  }
  page.keyValues(facts, 45);

  if (!c.points.empty()) {
    page.skip(2);
    page.need(Page::mm(25));
    page.paragraph(QStringLiteral("Точки калибровки (до калибровки: показание датчика с прежней "
                                  "калибровкой)"),
                   page.font(9, true));
    page.skip(1);
    // Columns depend on the channel. W gets the reference voltage, frequency, gap, Us and Kw;
    // velocity axes get the reference voltage and frequency; S gets Us. Any other channel keeps
    // only the common columns.
    std::vector<Column> cols = {{QStringLiteral("№"), 6}};
    const bool w = c.name == "W";
    const bool velocity = c.unit == "mm/s";
    cols.push_back({QStringLiteral("Эталон, ") + unit, 18});
    if (w || velocity) {
      cols.push_back({QStringLiteral("Uэт, В"), 14});
      cols.push_back({QStringLiteral("f, Гц"), 10});
    }
    if (w) cols.push_back({QStringLiteral("Зазор, мм"), 13});
    if (c.name == "S" || w) cols.push_back({QStringLiteral("Us, В"), 14});
    if (w) cols.push_back({QStringLiteral("Kw"), 12});
    cols.push_back({QStringLiteral("До калибровки, ") + unit, 22});
    cols.push_back({QStringLiteral("Отклонение, ") + unit, 20});
    cols.push_back({QStringLiteral("Погрешность, %"), 22});
    cols.push_back({QStringLiteral("Результат"), 21});
    std::vector<QStringList> rows;
    for (const records::Point &p : c.points) {
      // Cells are appended under the same conditions and in the same order as the columns above,
      // so each cell falls into its column.
      QStringList row = {QString::number(p.n), num(p.reference, d)};
      if (w || velocity) {
        row << (p.referenceVolts ? num(*p.referenceVolts, 4) : QStringLiteral("—"));
        row << (p.frequency ? num(*p.frequency, -1) : QStringLiteral("—"));
      }
      if (w) row << (p.gap ? num(*p.gap, 3) : QStringLiteral("—"));
      if (c.name == "S" || w) {
        // A typed voltage is marked with "*", and the footnote below the table explains it.
        row << (p.voltage ? num(*p.voltage, 4) + (p.voltageTyped ? QStringLiteral("*") : QString())
                          : QStringLiteral("—"));
      }
      if (w) row << (p.value ? num(*p.value, 4) : QStringLiteral("—"));
      // The as-found reading is assessed against the channel's tolerance. Without one, four dashes
      // keep the row full.
      if (p.asFound) {
        const Assessment a = records::assess(c.tolerance, p.reference, *p.asFound);
        row << num(*p.asFound, d) << signedNum(a.deviation, d)
            << (a.percent ? signedNum(*a.percent, 2) : QStringLiteral("—")) << withinText(a.within);
      } else {
        row << QStringLiteral("—") << QStringLiteral("—") << QStringLiteral("—")
            << QStringLiteral("—");
      }
      rows.push_back(row);
    }
    page.table(cols, rows);
    bool typed = false;
    for (const records::Point &p : c.points)
      typed = typed || p.voltageTyped;
    // The footnote appears once, and only when at least one point's voltage was typed.
    if (typed) page.paragraph(QStringLiteral("* напряжение введено оператором"), page.font(7.5));
  }

  if (c.graph) {
    page.skip(2);
    page.graph(*c.graph, c);
  }

  std::vector<QStringList> rows;
  int n = 0;
  for (const records::Verification &v : r.asLeft) {
    // Only readings for this channel appear, numbered from 1.
    if (v.channel != c.name) continue;
    const Assessment a = records::assess(c.tolerance, v.reference, v.reading);
    rows.push_back(
        {QString::number(++n), timeOnly(v.localTime),
         num(v.reference, d) + QStringLiteral(" (") + sourceText(v.source) + QStringLiteral(")"),
         num(v.reading, d), signedNum(a.deviation, d),
         a.percent ? signedNum(*a.percent, 2) : QStringLiteral("—"),
         QStringLiteral("±") + num(a.limit, d), withinText(a.within)});
  }
  page.skip(2);
  // The readings with their heading and the channel's verdict, on one page
  // where they fit.
  page.need(Page::mm(22 + kRowMm * static_cast<double>(std::max<size_t>(rows.size(), 1))));
  // With three readings, the reservation just made is 22 + 3 × 4.3 = 34.9 mm. With none, it is
  // 26.3 mm, for the heading, the no-check line and the verdict.
  page.paragraph(QStringLiteral("Проверка после калибровки"), page.font(9, true));
  page.skip(1);
  if (rows.empty()) {
    page.paragraph(QStringLiteral("Проверка не проводилась: результат не определен."),
                   page.font(9));
  } else {
    const std::vector<Column> cols = {{QStringLiteral("№"), 8},
                                      {QStringLiteral("Время"), 16},
                                      {QStringLiteral("Эталон, ") + unit, 29},
                                      {QStringLiteral("Показание, ") + unit, 22},
                                      {QStringLiteral("Отклонение, ") + unit, 23},
                                      {QStringLiteral("Погрешность, %"), 25},
                                      {QStringLiteral("Допуск, ") + unit, 20},
                                      {QStringLiteral("Результат"), 18}};
    page.table(cols, rows);
  }
  page.skip(1.5);
  // The verdict comes from channelVerdict for this record and channel.
  page.paragraph(QStringLiteral("%1: %2").arg(channelTitle(c), verdictWords(channelVerdict(r, c))),
                 page.font(9.5, true));
  static_cast<void>(cal);
}

// Draws the whole certificate; returns the number of pages.
int draw(QPdfWriter &writer, const Record &r, int totalPages) {
  const records::Calibration &c = r.calibration;
  // The painter draws on the writer's first page. draw ends it before returning, while the writer
  // is still alive.
  QPainter p(&writer);
  Page page(p, writer,
            QStringLiteral("Протокол калибровки № %1 · %2").arg(u(c.number), u(c.program)),
            totalPages);

  page.paragraph(QStringLiteral("ПРОТОКОЛ КАЛИБРОВКИ № %1").arg(u(c.number)), page.font(15, true),
                 Qt::AlignHCenter);
  page.skip(1);
  page.paragraph(kindTitle(c) + QStringLiteral(" QVZ № %1").arg(c.sensor.number), page.font(10.5),
                 Qt::AlignHCenter);
  page.skip(2);
  page.rule();
  page.skip(1);

  std::vector<std::pair<QString, QString>> facts = {
      {QStringLiteral("Датчик:"), QStringLiteral("QVZ, ") + sensorTypeText(c.sensor.type)},
      {QStringLiteral("Номер датчика:"), QString::number(c.sensor.number)},
      {QStringLiteral("Версия ПО датчика:"), u(c.sensor.firmware)},
      {QStringLiteral("Подключение:"), QStringLiteral("%1, %2 бит/с, адрес Modbus %3")
                                           .arg(u(c.sensor.port))
                                           .arg(c.sensor.baud)
                                           .arg(c.sensor.address)},
      {QStringLiteral("Дата и время:"),
       QStringLiteral("%1 (UTC %2)").arg(dateTimeText(c.localTime), dateTimeText(c.utcTime))},
      {QStringLiteral("Оператор:"), u(c.operatorName)},
      {QStringLiteral("Рабочее место:"), u(c.workstation)},
  };
  // Only the first reference carries the key; the rest continue under it with an empty key.
  for (size_t i = 0; i < c.references.size(); ++i) {
    facts.emplace_back(i == 0 ? QStringLiteral("Эталоны:") : QString(),
                       referenceText(c.references[i]));
  }
  if (c.table) {
    // The name is what follows the last '/'. Without a '/', rfind gives npos, and npos + 1 wraps
    // to 0, so the whole path is kept.
    const std::string name = c.table->path.substr(c.table->path.rfind('/') + 1);
    // The checksum is shown in upper-case hex, padded to four digits: 0xab reads "00AB".
    facts.emplace_back(QStringLiteral("Таблицы:"),
                       QStringLiteral("файл коэффициентов %1 (%2 байт), контрольная сумма 0x%3, "
                                      "записан в датчик как «%4»")
                           .arg(u(name))
                           .arg(c.table->size)
                           .arg(QString::number(c.table->checksum, 16)
                                    .toUpper()
                                    .rightJustified(4, QLatin1Char('0')))
                           .arg(u(c.table->remoteName)));
  }
  page.keyValues(facts, 40);

  for (const Channel &ch : c.channels)
    channelSection(page, r, ch);

  page.skip(2);
  // 31 mm keeps the rule, the conclusion and the signature together.
  page.need(Page::mm(31));  // the conclusion and the signature together
  page.rule();
  const records::Verdict v = overallVerdict(r);
  page.paragraph(QStringLiteral("Заключение: %1").arg(verdictWords(v).toUpper()),
                 page.font(12, true));
  // A pending verdict gets an explanatory line below the conclusion.
  if (v == records::Verdict::Pending) {
    page.paragraph(QStringLiteral("Не для всех каналов есть показания после калибровки; "
                                  "заключение будет дано по результатам проверки."),
                   page.font(8.5));
  }
  page.signature(u(c.operatorName));
  page.finish();
  p.end();
  return page.pages();
}

QByteArray render(const Record &r, int totalPages, int *pages) {
  // The PDF is built in memory. The writer lives in an inner scope, so it is destroyed, finishing
  // the document, before the buffer's bytes are read.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QStringLiteral("Протокол калибровки № %1").arg(u(r.calibration.number)));
    writer.setCreator(u(r.calibration.program));
    const int n = draw(writer, r, totalPages);
    // pages may be null when the caller needs only the bytes.
    if (pages) *pages = n;
  }
  return buffer.data();
}

}  // namespace

QByteArray certificatePdf(const Record &record) {
  int pages = 0;
  // The first pass's bytes are discarded; only its page count is used. The two passes differ only
  // in the footer text, which does not move anything vertically, so they break pages alike.
  render(record, 0, &pages);  // how many pages there will be
  return render(record, pages, nullptr);
}

std::string writeCertificate(const Record &record, const std::string &pdfPath) {
  const QByteArray pdf = certificatePdf(record);
  const uint32_t rc =
      platform::writeFileAtomically(pdfPath, pdf.constData(), static_cast<size_t>(pdf.size()));
  // An empty string means the file was written.
  if (rc == 0) return {};
  std::string why = platform::systemErrorText(rc);
  // When the system gives no text for the code, the number itself is reported.
  if (why.empty()) why = "код ошибки " + std::to_string(rc);
  return "Не удалось записать протокол калибровки " + pdfPath + ": " + why;
}

}  // namespace certificate
