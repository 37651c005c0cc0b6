// The streaming store on its own: the job check, numbering, the batch made
// again after the user deleted it, and values that cannot be stored.
#include <gtest/gtest.h>

#include "app/generation/generation_state.h"
#include "app/state/app_state.h"
#include "app/streaming/streaming.h"
#include "core/db/project_file.h"
#include "core/json/text.h"
#include "core/repository/context/capture.h"
#include "core/repository/schedule/portfolio.h"
#include "generation_fixtures.h"

namespace vestrano::streaming {
namespace {

using testing_support::column_texts;

json::Value solution_value() {
  return json::parse(R"({"status":"OPTIMAL","sessions":[{"activity":"a1","day":"lunes","period":"p1"}]})").value();
}

class Streaming : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::open_memory_project();
    ASSERT_TRUE(opened) << opened.error().display();
    project->connection = std::move(opened).value();
    SolveOptions options;
    // prepare_generation captures this with the context, and the batch parameters are later
    // expected to show the same 4.
    options.portfolio = 4;
    auto prepared = context::prepare_generation(conn(), options);
    ASSERT_TRUE(prepared) << prepared.error().display();
    context_id = prepared->context_id;
    auto batch = schedule::create_batch(conn(), std::string("Generación"), std::nullopt, context_id);
    ASSERT_TRUE(batch) << batch.error().display();
    // The last value, the job number, is 0 only until the claim below fills it in. Without the
    // number of the claimed job, each forwarded solution would be refused as cancelled.
    holder = GenerationProgress{sink, project, generation, std::make_shared<StreamedBatch>(), context_id, 0};
    holder.batch->batch_id = *batch;
    holder.job = *generation::claim_job(*generation);
  }

  // Usable only while the project is open; after connection.reset() it must not be called.
  db::Connection& conn() { return *project->connection; }

  state::SharedProject project = std::make_shared<state::ProjectCell>();
  generation::SharedGeneration generation = generation::make_generation_cell();
  std::shared_ptr<testing_support::RecordingSink> sink = std::make_shared<testing_support::RecordingSink>();
  std::string context_id;
  GenerationProgress holder;
};

TEST_F(Streaming, ABatchIsMadeWithTheContextsMetaWhenThereIsNone) {
  std::optional<std::string> batch_id;
  // batch_id goes in empty and comes back filled: the first call makes a batch and writes its id
  // there, and the second finds that id and returns the same batch.
  auto made = ensure_generation_batch(conn(), batch_id, context_id);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(batch_id, std::optional<std::string>(*made));
  auto again = ensure_generation_batch(conn(), batch_id, context_id);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *made) << "an existing batch is kept";
  const std::string sql = "SELECT label || '|' || context_id || '|' || json_extract(params_json, '$.portfolio') "
                          "FROM schedule_batch WHERE id='" + *made + "'";
  EXPECT_EQ(column_texts(conn(), sql), std::vector<std::string>{"Generación|" + context_id + "|4"});
}

TEST_F(Streaming, NumberingGoesOnInANewBatchAfterTheUserDeletedTheRunsBatch) {
  ASSERT_TRUE(forward_generation_progress(holder, solution_value()));
  ASSERT_TRUE(forward_generation_progress(holder, solution_value()));
  const std::string first_batch = *holder.batch->batch_id;
  // Deleting the batch takes its two timetables with it, so only the third is left at the end. Its
  // batch is new, but the number goes on within the run, which gives Horario 3 and not Horario 1.
  ASSERT_TRUE(schedule::delete_batch(conn(), first_batch));
  ASSERT_TRUE(forward_generation_progress(holder, solution_value()));

  EXPECT_NE(*holder.batch->batch_id, first_batch);
  EXPECT_EQ(column_texts(conn(), "SELECT label FROM schedule"), std::vector<std::string>{"Horario 3"});
  EXPECT_EQ(column_texts(conn(), "SELECT label || '|' || context_id FROM schedule_batch"),
            std::vector<std::string>{"Generación|" + context_id});
  // Three ids although one timetable is left: the ids of deleted timetables stay in the list.
  EXPECT_EQ(holder.batch->stored_ids.size(), 3u);
  EXPECT_EQ(sink->events().size(), 3u);
}

TEST_F(Streaming, ACancelledOrReleasedJobStoresNothing) {
  // First the job is only marked, then the slot is emptied. Either state has to stop the value
  // before a row is written or an event goes out.
  generation->state.current->cancel_requested = true;
  auto cancelled = forward_generation_progress(holder, solution_value());
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(cancelled.error().is(CoreError::Kind::EngineCancelled));
  generation->state.current.reset();
  EXPECT_FALSE(forward_generation_progress(holder, solution_value()));
  EXPECT_TRUE(column_texts(conn(), "SELECT id FROM schedule").empty());
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(Streaming, ValuesThatCannotBeStoredStopTheStreamWithTheirError) {
  // The value has no sessions, so it fails while being read, and the error names the missing
  // field.
  auto unreadable = forward_generation_progress(holder, json::parse(R"({"status":"OPTIMAL"})").value());
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().is(CoreError::Kind::Json));
  EXPECT_NE(unreadable.error().display().find("sessions"), std::string::npos);

  // The job is still valid here, so the refusal comes from the closed project alone. An id or
  // event left behind would announce a timetable that does not exist.
  project->connection.reset();
  auto closed = forward_generation_progress(holder, solution_value());
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().display(), "entrada inválida: no hay proyecto abierto");
  EXPECT_TRUE(holder.batch->stored_ids.empty());
  EXPECT_TRUE(sink->events().empty());
}

}  // namespace
}  // namespace vestrano::streaming
