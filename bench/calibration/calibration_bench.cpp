// The two things a calibration dialog does synchronously after each button
// press or repaint: rebuilding a computed table (a natural spline through up
// to ten points, sampled 750 times) and painting the graph (grid, 2 x 750
// line segments, the points, the axis values). Target: each under 2 ms of
// work (CPU time of the thread, 99th percentile).
//
// Usage: calibration_bench [repetitions, default 2000]
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "calibration/calibration_table.h"
#include "calibration/graph.h"
#include "device/qvz2.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
  double median, p99, max;   // wall time, microseconds
  double cpuMedian, cpuP99;  // CPU time of this thread, microseconds
};

double threadCpuUs() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// The machine is shared: wall times carry the waits for a core, CPU times
// the work alone.
Times measure(int repetitions, const std::function<void()> &work) {
  std::vector<double> wall, cpu;
  wall.reserve(static_cast<size_t>(repetitions));
  cpu.reserve(static_cast<size_t>(repetitions));
  work();  // warm caches and lazy initialisation
  for (int i = 0; i < repetitions; ++i) {
    const double c0 = threadCpuUs();
    const auto t0 = Clock::now();
    work();
    wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    cpu.push_back(threadCpuUs() - c0);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  const size_t p99 = wall.size() * 99 / 100;
  return {wall[wall.size() / 2], wall[p99], wall.back(), cpu[cpu.size() / 2], cpu[p99]};
}

void print(const char *what, const Times &t) {
  std::printf(
      "%-30s wall: median %7.1f  p99 %7.1f  max %8.1f us;  CPU: median %7.1f  p99 %7.1f us  %s\n",
      what, t.median, t.p99, t.max, t.cpuMedian, t.cpuP99,
      t.cpuP99 < 2000.0 ? "under 2 ms" : "OVER 2 ms");
}

}  // namespace

int main(int argc, char **argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const auto dir =
      std::filesystem::temp_directory_path() / ("calibration_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "sentune.ini") << "[SETTINGS]\n";
  {
    device::TQVZ2 dev((dir / "sentune.ini").string());  // no link
    device::CalibrationData &cal = dev.calibration();
    for (int i = 0; i < device::kGapPoints; ++i)
      calibration::setCalPoint(cal, i, 0.1 + 0.23 * i + 0.01 * (i % 3), false, 1.0, 0.0f);
    for (int i = 0; i < device::kKwPoints; ++i)
      calibration::setCalPoint(cal, i, 0.55 + 0.2 * i, true, 1.0 + 0.3 * (i % 4), 1.0f);

    print("buildTable, S set, 10 points",
          measure(repetitions, [&] { calibration::buildTable(cal, false); }));
    print("buildTable, Kw set, 8 points",
          measure(repetitions, [&] { calibration::buildTable(cal, true); }));

    // The channel S graph at the size it has in its dialog, with a stored
    // table, a computed one and ten points.
    device::MeasurementRecord record;
    device::TableImage &t = record.tables;
    t.tableTail.gapTableMinUs = 0.05f;
    t.tableTail.gapTableMaxUs = 2.4f;
    for (int i = 0; i < device::kTableSize; ++i)
      t.gapTable[i] = static_cast<float>(2.6 * (0.05 + 2.35 * i / 749.0));
    calibration::CGraph graph;
    graph.resize(560, 380);
    graph.setup(calibration::gapGraph(dev.calibration(), record));
    QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
    print("graph repaint, 560 x 380 px", measure(repetitions, [&] { graph.render(&image); }));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
