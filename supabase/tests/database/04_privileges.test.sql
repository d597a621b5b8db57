-- Who may call each procedure and how each runs; what the API roles may do
-- with each table.
begin;
\ir _helpers.psql
select plan(86);

create temp table procedures (fn text);
insert into procedures values
  ('report_events'), ('report_install'), ('report_connection'), ('report_dtc'), ('report_debug'),
  ('report_diag'), ('my_log_profiles'), ('qem_vehicle_status'), ('flag_qem_vehicle'),
  ('set_diag_report_status');

select function_privs_are('public', fn, array['jsonb'], 'anon', array[]::text[],
                          fn || ': the public key may not call it')
from procedures;
select function_privs_are('public', fn, array['jsonb'], 'authenticated', array['EXECUTE'],
                          fn || ': signed-in accounts may call it')
from procedures;
select ok(not has_function_privilege('public', format('public.%I(jsonb)', fn), 'execute'),
          fn || ': not executable by PUBLIC')
from procedures;
select is_definer('public', fn, array['jsonb'], fn || ': runs as its owner') from procedures;
select ok((select 'search_path=""' = any(proconfig) from pg_proc
           where oid = format('public.%I(jsonb)', fn)::regprocedure),
          fn || ': with an empty fixed search path')
from procedures;

-- Each checks the caller itself: a token without an account is refused even
-- where a grant would let it through.
select is(pg_temp.call_as(null, fn, '{}'),
          format('42501: permission denied for function %s', fn),
          fn || ': refused to the public key')
from procedures;

-- Tables: the public key reads the versions and nothing else.
select table_privs_are('public', 'app_versions', 'anon', array['SELECT'], 'app_versions: anon reads');
select table_privs_are('public', tbl, 'anon', array[]::text[], tbl || ': nothing for anon')
from unnest(array['profiles', 'installs', 'usage_events', 'connection_reports', 'dtc_reports', 'debug_reports',
                  'diag_submissions', 'log_profiles', 'qem_vehicles', 'diag_reports']) as tbl;
select table_privs_are('public', 'profiles', 'authenticated', array['SELECT'],
                       'profiles: accounts read (their row, by policy)');
select column_privs_are('public', 'profiles', col, 'authenticated', array['SELECT', 'UPDATE'],
                        'profiles.' || col || ': the customer''s to change')
from unnest(array['name', 'phone']) as col;
select column_privs_are('public', 'profiles', col, 'authenticated', array['SELECT'],
                        'profiles.' || col || ': read only')
from unnest(array['id', 'email', 'is_admin', 'created_at']) as col;
select table_privs_are('public', tbl, 'authenticated', array['SELECT'], tbl || ': read only for accounts')
from unnest(array['installs', 'usage_events', 'connection_reports', 'dtc_reports', 'debug_reports',
                  'diag_submissions', 'qem_vehicles', 'diag_reports']) as tbl;

select * from finish();
rollback;
