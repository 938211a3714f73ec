"""The bodies' declarations, the bodies not built yet, the agent's body table and the pending bodies."""
import unittest

from function_tables import FUNCTIONS, with_facts
from support import GeneratorTest


# ConvertImage's boundary (2 to 11 parameters, made a "record" function for the test) with its first two
# read for it; PlaySound's, an outcome that reads nothing.
BOUNDARY = with_facts(with_facts(FUNCTIONS.replace("0xFF00 | agent | result", "0xFF00 | agent | record"),
                                 "Vell_ConvertImage", "boundary | container | sound ; signed-time ; more | Eleven at most."),
                      "Vell_PlaySound", "boundary | outcome 127 | - | -")


class GenAgentFunctionsTest(GeneratorTest):
    def generate_all(self):
        functions = self.write("functions.txt", FUNCTIONS)
        self.assertGenerates("gen_agent_functions.py", functions, self.dir, "bodies")
        self.assertGenerates("gen_agent_functions.py", functions, self.dir, "agent")

    def test_bodies_are_declared_and_the_unbuilt_ones_say_so(self):
        self.generate_all()
        declarations = self.read("media/bodies/body_declarations.inc")
        for name in ("Vell_CreateSound", "Vell_PlaySound", "Vell_ConvertImage", "Vell_GetVersionText"):
            self.assertIn(f"int16_t {name}(int16_t functionId", declarations)
        self.assertNotIn("Vell_CopyItem", declarations)  # the plug-in's handler runs there
        self.assertNotIn("quit", declarations)
        not_built = self.read("media/bodies/not_built_bodies.inc")
        self.assertIn('return RecordNotImplemented("Vell_CreateSound");', not_built)
        self.assertIn('return RecordNotImplemented("Vell_GetVersionText");', not_built)
        self.assertNotIn("Vell_PlaySound", not_built)  # built: a file of its own defines it

    def test_the_agent_runs_each_message_with_its_body(self):
        self.generate_all()
        table = self.read("agent/agent_body_table.inc").splitlines()[1:]
        self.assertEqual(table, [
            "{agentlink::kAgentCall_CreateSound, &bodies::Vell_CreateSound},",
            "{agentlink::kAgentCall_PlaySound, &bodies::Vell_PlaySound},",
            "{agentlink::kAgentCall_ConvertImage, &bodies::Vell_ConvertImage},",
            "{agentlink::kAgentCall_CopyItem, &handlers::Vell_CopyItem},",
            "{agentlink::kAgentCall_GetVersionText, &bodies::Vell_GetVersionText},",
        ])

    def generate_boundaries(self, table: str) -> tuple[str, str]:
        """The declarations and the wrappers of the table's boundaries."""
        functions = self.write("functions.txt", table)
        self.assertGenerates("gen_agent_functions.py", functions, self.dir, "bodies")
        return self.read("media/bodies/boundary_declarations.inc"), self.read("media/bodies/boundaries.inc")

    def assertInOrder(self, text: str, parts: list[str]):
        """Each part is in the text, in the order given."""
        self.assertEqual([text.index(p) for p in parts], sorted(text.index(p) for p in parts))

    def test_a_boundary_row_gives_a_wrapper_that_reads_checks_and_finishes_once(self):
        declarations, wrappers = self.generate_boundaries(BOUNDARY)
        self.assertIn("Status Vell_ConvertImage(ContainerResult result, sound::MovieHolder& parameter1, "
                      "const ParameterTime& parameter2, const HostDataVect* parms);", declarations)
        # The count against the row's bounds, then each standard parameter in order, then the body.
        convert = wrappers[wrappers.index("int16_t Vell_ConvertImage"):]  # after PlaySound, in the order of ids
        order = ['FinishRecordContainer("Vell_ConvertImage"',
                 'CheckParameterCountWithin(parms, 2, 11, "Eleven at most.")',
                 "LoadSoundParameter(parms, 0, parameter1)", "LoadTimeParameter(parms, 1, true)",
                 "return work::Vell_ConvertImage(answer, parameter1, *parameter2, parms);"]
        self.assertEqual([convert.index(o) for o in order], sorted(convert.index(o) for o in order))
        # An outcome without parameters or a count check takes no parameters at all.
        self.assertIn("int16_t Vell_PlaySound(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result)",
                      wrappers)
        self.assertIn('FinishRecordOutcome("Vell_PlaySound", result, 127, [&]() -> Status {', wrappers)
        self.assertIn("return work::Vell_PlaySound();", wrappers)

    def test_a_result_row_answers_its_failures_in_place_of_its_answer(self):
        declarations, wrappers = self.generate_boundaries(with_facts(
            FUNCTIONS, "Vell_ConvertImage", "boundary | container | image ; text ; more | Two to eleven."))
        self.assertIn("ResultAnswer<Filled> Vell_ConvertImage(ContainerResult result, bodies::OpenedImage& parameter1, "
                      "const std::string& parameter2, const HostDataVect* parms);", declarations)
        # The result style's finisher, and a count out of range with the result style's code.
        order = ['FinishResultContainer("Vell_ConvertImage", result, [&](ContainerResult answer) -> '
                 'ResultAnswer<Filled> {',
                 'CheckParameterCountWithin(parms, 2, 11, "Two to eleven.", err::kParameterCount)',
                 "bodies::OpenImageParameter(files::ParameterAt(parms, 0).get())",
                 'CouldNotGetParameter(parameter2.status(), 1, "text")',
                 "return work::Vell_ConvertImage(answer, *parameter1, *parameter2, parms);"]
        self.assertInOrder(wrappers, order)
        self.assertNotIn("Record", wrappers)

    def test_a_movie_failure_names_the_parameter_by_the_noun_its_row_gives(self):
        declarations, wrappers = self.generate_boundaries(with_facts(
            FUNCTIONS, "Vell_ConvertImage", "boundary | text | movie ; movie as clip ; more | -"))
        self.assertIn("ResultAnswer<std::string> Vell_ConvertImage(sound::MovieHolder& parameter1, "
                      "sound::MovieHolder& parameter2, const HostDataVect* parms);", declarations)
        self.assertInOrder(wrappers, ['VELL_RETURN_IF_ERROR(LoadMovieParameter(parms, 0, "movie", parameter1));',
                                      'VELL_RETURN_IF_ERROR(LoadMovieParameter(parms, 1, "clip", parameter2));',
                                      "return work::Vell_ConvertImage(parameter1, parameter2, parms);"])

    def test_an_optional_parameter_is_its_default_unless_the_call_gives_it(self):
        table = with_facts(FUNCTIONS, "Vell_PlaySound",
                           'boundary | outcome 127 | sound ; number = -1.5 ; text = "a \\"b\\"" ; more | -')
        declarations, wrappers = self.generate_boundaries(table)
        self.assertIn("Status Vell_PlaySound(sound::MovieHolder& parameter1, double parameter2, "
                      "const std::string& parameter3, const HostDataVect* parms);", declarations)
        order = ["LoadSoundParameter(parms, 0, parameter1)",
                 "double parameter2 = -1.5;", "if (ParameterCount(parms) > 1) {",
                 "Result<double> read2 = GetDoubleParameter(parms, 1);",
                 'return CouldNotGetParameter(read2.status(), 1, "number");', "parameter2 = std::move(*read2);",
                 'std::string parameter3 = "a \\"b\\"";', "if (ParameterCount(parms) > 2) {",
                 'return CouldNotGetParameter(read3.status(), 2, "text");',
                 "return work::Vell_PlaySound(parameter1, parameter2, parameter3, parms);"]
        self.assertInOrder(wrappers, order)

    def test_a_parameter_without_a_default_reaches_the_body_as_given_or_absent(self):
        table = with_facts(FUNCTIONS, "Vell_PlaySound",
                           "boundary | outcome 127 | image-type ; boolean = true ; optional text ; optional boolean | -")
        declarations, wrappers = self.generate_boundaries(table)
        self.assertIn("Status Vell_PlaySound(FourCC parameter1, bool parameter2, "
                      "const std::optional<std::string>& parameter3, std::optional<bool> parameter4);", declarations)
        order = ["Result<FourCC> parameter1 = GetImageTypeParameter(parms, 0);", "return parameter1.status();",
                 "bool parameter2 = true;", "if (ParameterCount(parms) > 1) {",
                 "Result<bool> read2 = GetBooleanParameter(parms, 1);",
                 'return CouldNotGetParameter(read2.status(), 1, "boolean");',
                 "std::optional<std::string> parameter3;", "if (ParameterCount(parms) > 2) {",
                 "parameter3.emplace(std::move(*read3));",
                 "std::optional<bool> parameter4;", "if (ParameterCount(parms) > 3) {",
                 "return work::Vell_PlaySound(*parameter1, parameter2, parameter3, parameter4);"]
        self.assertInOrder(wrappers, order)

        table = with_facts(FUNCTIONS, "Vell_PlaySound",
                           "boundary | outcome 127 | data ; host-boolean = false ; optional signed-time ; optional data | -")
        declarations, wrappers = self.generate_boundaries(table)
        self.assertIn("Status Vell_PlaySound(host::ConstDataRef parameter1, bool parameter2, "
                      "const std::optional<ParameterTime>& parameter3, std::optional<host::ConstDataRef> parameter4);",
                      declarations)
        order = ["host::ConstDataRef parameter1 = host::ConstDataVectRef(parms).At(0);",
                 "Result<bool> read2 = GetHostBooleanParameter(parms, 1);",
                 "Result<ParameterTime> read3 = LoadTimeParameter(parms, 2, true);", "return read3.status();",
                 "parameter3.emplace(std::move(*read3));", "if (ParameterCount(parms) > 3) {",
                 "host::ConstDataRef read4 = host::ConstDataVectRef(parms).At(3);",
                 "parameter4.emplace(std::move(read4));",
                 "return work::Vell_PlaySound(parameter1, parameter2, parameter3, parameter4);"]
        self.assertInOrder(wrappers, order)

    def test_boundaries_it_cannot_finish_are_refused(self):
        cases = [
            ("Vell_Version", ["boundary | text | - | -"], "reports its errors as 'none'"),
            ("Vell_ConvertImage", ["boundary | outcome 127 | - | -"], "bad answer 'outcome 127' for a 'result' row"),
            ("Vell_ConvertImage", ["boundary | recorded-text | - | -"], "bad answer 'recorded-text' for a 'result' row"),
            ("Vell_CreateSound", ["boundary | container | - | -"], "only a body of its own"),
            ("Vell_PlaySound", ["boundary | container | sound ; colour | -"], "bad parameter kind 'colour'"),
            ("Vell_PlaySound", ["boundary | container | sound ; time | -"], "reads 2 parameters but may be called with 1"),
            # Only a named kind is given a noun, one word after "as".
            ("Vell_PlaySound", ["boundary | container | sound as clip | -"], "bad parameter kind 'sound as clip'"),
            ("Vell_PlaySound", ["boundary | container | movie as | -"], "bad parameter kind 'movie as'"),
            ("Vell_PlaySound", ["boundary | container | movie as a clip | -"], "bad parameter kind 'movie as a clip'"),
            ("Vell_PlaySound", ["boundary | container | movie of clip | -"], "bad parameter kind 'movie of clip'"),
            ("Vell_PlaySound", ["boundary | outcome | - | -"], "bad answer 'outcome'"),
            ("Vell_PlaySound", ["boundary | picture | - | -"], "bad answer 'picture'"),
            # The plug-in's own handlers: each in a library of the plug-in's, and only they handed the call.
            ("Vell_CopyItem", ["boundary | done | more | -"], "names the library of its handler ('handler in')"),
            ("Vell_CopyItem", ["boundary | done | more | -", "handler in | plugin"], "bad library 'plugin'"),
            ("Vell_CopyItem", ["handler in | files"], "only a function the plug-in runs behind the boundary"),
            ("Vell_ConvertImage", ["boundary | container | more | -", "handler in | media"],
             "only a function the plug-in runs behind the boundary"),
            ("Vell_PlaySound", ["boundary | any | call ; more | -"], "only the plug-in's own handler is handed the call"),
            # Optional parameters: of a kind with a default, after those every call has, within the maximum.
            ("Vell_PlaySound", ["boundary | any | sound ; sound = 1 | -"], "bad parameter 'sound = 1'"),
            ("Vell_PlaySound", ["boundary | any | sound ; number = one | -"], "bad parameter 'number = one'"),
            ("Vell_PlaySound", ["boundary | any | sound ; text = a | -"], "bad parameter 'text = a'"),
            ("Vell_PlaySound", ["boundary | any | sound ; integer = 1.5 | -"], "bad parameter 'integer = 1.5'"),
            ("Vell_PlaySound", ["boundary | any | sound ; number = 1 ; text | -"], "bad parameter 'text'"),
            ("Vell_PlaySound", ["boundary | any | sound ; boolean = yes | -"], "bad parameter 'boolean = yes'"),
            ("Vell_PlaySound", ["boundary | any | sound ; optional sound | -"], "bad parameter 'optional sound'"),
            ("Vell_PlaySound", ["boundary | any | sound ; optional movie | -"], "bad parameter 'optional movie'"),
            ("Vell_PlaySound", ["boundary | any | sound ; optional text = \"\" | -"], "bad parameter 'optional"),
            ("Vell_PlaySound", ["boundary | any | sound ; optional text ; number | -"], "bad parameter 'number'"),
            ("Vell_PlaySound", ["boundary | any | number = 1 | -"], "follow the 1 it is always called with"),
            ("Vell_PlaySound", ["boundary | any | sound ; number = 1 ; number = 2 ; number = 3 ; number = 4 | -"],
             "within its 4"),
        ]
        for name, facts, message in cases:
            with self.subTest(facts=facts):
                functions = self.write("functions.txt", with_facts(FUNCTIONS, name, *facts))
                self.assertRefuses("gen_agent_functions.py", functions, self.dir, "bodies", message=message)

    def test_a_plug_in_handler_on_the_boundary_is_generated_into_its_library(self):
        # Version made a "record" row of the core; CopyItem, a "result" row of files, handed the call;
        # SetMetadata, a "record" row of media whose body may set the result.
        table = FUNCTIONS.replace("0xFF01 | plugin | none", "0xFF01 | plugin | record").replace(
            "[messages]", "22 | Vell_SetMetadata | = | 2 | -1 | 0xFF01 | plugin | record\n[messages]", 1)
        table = with_facts(table, "Vell_Version", "boundary | recorded-text | text | Only one.", "handler in | core")
        table = with_facts(table, "Vell_CopyItem", "boundary | done | call ; more | -", "handler in | files")
        table = with_facts(table, "Vell_SetMetadata", "boundary | any | more | -", "handler in | media")
        functions = self.write("functions.txt", table)
        for library in ("core", "files", "media"):
            self.assertGenerates("gen_agent_functions.py", functions, self.dir, f"{library}-handlers")
        core = self.read("core/handler_boundaries.inc")
        self.assertIn('FinishRecordTextOutcome("Vell_Version", result, [&]() -> Result<std::string> {', core)
        self.assertIn("return work::Vell_Version(*parameter1);", core)
        self.assertNotIn("Vell_CopyItem", core + self.read("core/handler_work_declarations.inc"))
        files = self.read("files/handler_boundaries.inc")
        self.assertIn("int16_t Vell_CopyItem(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, "
                      "HostData* result) {", files)
        self.assertIn("return FinishResultDone(result, [&]() -> ResultAnswer<Done> {", files)
        self.assertIn("return work::Vell_CopyItem(functionId, env, parms);", files)
        self.assertIn("ResultAnswer<Done> Vell_CopyItem(int16_t functionId, const HostExprEnv* env, "
                      "const HostDataVect* parms);", self.read("files/handler_work_declarations.inc"))
        media = self.read("media/bodies/handler_boundaries.inc")
        self.assertIn('return FinishRecordAny("Vell_SetMetadata", result, [&](AnyResult answer) -> Status {', media)
        self.assertIn("return work::Vell_SetMetadata(answer, parms);", media)
        self.assertNotIn("Vell_Version", media + self.read("media/bodies/handler_work_declarations.inc"))
        # The agent's bodies leave the plug-in's handlers alone.
        _, agent_wrappers = self.generate_boundaries(table)
        self.assertNotIn("Vell_CopyItem", agent_wrappers)

    def test_the_plug_in_side_of_a_function_the_agent_runs_too_hands_on_what_its_body_leaves(self):
        # PlaySound runs in the agent and, for the inputs it reads itself, in the plug-in (media).
        table = with_facts(FUNCTIONS, "Vell_PlaySound", "boundary | any | sound ; more | -", "handler in | media")
        functions = self.write("functions.txt", table)
        self.assertGenerates("gen_agent_functions.py", functions, self.dir, "media-handlers")
        self.assertIn("std::optional<Status> Vell_PlaySound(AnyResult result, sound::MovieHolder& parameter1, "
                      "const HostDataVect* parms);", self.read("media/bodies/handler_work_declarations.inc"))
        media = self.read("media/bodies/handler_boundaries.inc")
        order = ["namespace plugin_side {",
                 "int16_t Vell_PlaySound(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, "
                 "HostData* result, ExternalFunctionHandler otherInputs) {",
                 'const int16_t answered = FinishRecordAny("Vell_PlaySound", result, [&](AnyResult answer) -> '
                 'Status {', "LoadSoundParameter(parms, 0, parameter1)",
                 "std::optional<Status> read = work::Vell_PlaySound(answer, parameter1, parms);",
                 "return handedOn ? otherInputs(functionId, env, parms, result) : answered;",
                 "} // namespace plugin_side"]
        self.assertEqual([media.index(o) for o in order], sorted(media.index(o) for o in order))
        # The agent's body of the same row answers every input.
        _, agent_wrappers = self.generate_boundaries(table)
        self.assertIn("return work::Vell_PlaySound(answer, parameter1, parms);", agent_wrappers)
        self.assertNotIn("plugin_side", agent_wrappers)
        # Only a Status says that the body left the input.
        functions = self.write("functions.txt", table.replace("boundary | any |", "boundary | text |"))
        self.assertRefuses("gen_agent_functions.py", functions, self.dir, "media-handlers",
                           message="hands on only a Status")

    def test_an_agent_without_the_bodies_records_each_function_as_not_built(self):
        functions = self.write("functions.txt", FUNCTIONS)
        self.assertGenerates("gen_agent_functions.py", functions, self.dir, "pending")
        pending = self.read("agent/pending_bodies.inc")
        # Every message but Quit, the plug-in's own handlers and the built bodies too, under its number.
        for message, name in ((14501, "Vell_CreateSound"), (14503, "Vell_PlaySound"), (14505, "Vell_CopyItem")):
            self.assertIn(f'return RecordNotImplemented("{name}");', pending)
            self.assertIn(f"{{{message}, &{name}}},", pending)
        self.assertNotIn("quit", pending)


if __name__ == "__main__":
    unittest.main()
