-- Lints over the whole schema: each query names what is wrong and must find
-- nothing. Each is then shown to catch a planted fault.
begin;
\ir _helpers.psql
select plan(8);

-- A table the API could reach without row-level security.
create temp view lint_no_rls as
select format('%s.%s', n.nspname, c.relname) as object
from pg_class c join pg_namespace n on n.oid = c.relnamespace
where c.relkind in ('r', 'p') and n.nspname in ('public', 'private', 'storage') and not c.relrowsecurity;

-- A policy that lets everything through: any that writes, and one that reads
-- a customer's table (a user_id or an account id).
create temp view lint_policy_always_true as
select format('%s.%s: %s', p.schemaname, p.tablename, p.policyname) as object
from pg_policies p
where p.schemaname in ('public', 'storage', 'private')
  and (coalesce(p.qual, 'true') = 'true' and coalesce(p.with_check, 'true') = 'true')
  and (p.cmd <> 'SELECT'
       or exists (select from information_schema.columns c
                  where c.table_schema = p.schemaname and c.table_name = p.tablename
                    and c.column_name in ('user_id', 'owner')));

-- A function running as its owner whose search path the caller can change.
create temp view lint_definer_search_path as
select format('%s', p.oid::regprocedure) as object
from pg_proc p join pg_namespace n on n.oid = p.pronamespace
where p.prosecdef and n.nspname in ('public', 'private', 'storage', 'auth')
  and not coalesce('search_path=""' = any(p.proconfig), false);

-- A function the public key can run: none of ours is for it. The platform's
-- token readers and path helpers are meant for every role.
create temp view lint_anon_executable as
select format('%s', p.oid::regprocedure) as object
from pg_proc p join pg_namespace n on n.oid = p.pronamespace
where n.nspname in ('public', 'private')
  and has_function_privilege('anon', p.oid, 'execute');

grant select on lint_no_rls, lint_policy_always_true, lint_definer_search_path, lint_anon_executable to public;

select is_empty('select object from lint_no_rls', 'every table has row-level security');
select is_empty('select object from lint_policy_always_true', 'no policy is always true where it matters');
select is_empty('select object from lint_definer_search_path', 'every security definer function fixes its search path');
select is_empty('select object from lint_anon_executable', 'no function is executable by the public key');

-- Planted faults, one per lint: each must be named.
create table public.lint_probe (id int primary key, user_id uuid);
create policy "probe reads all" on public.lint_probe for select to authenticated using (true);
create function public.lint_probe_definer() returns int language sql security definer as 'select 1';
select is((select array_agg(object::text) from lint_no_rls), array['public.lint_probe'],
          'the lint names a table without row-level security');
select is((select array_agg(object::text) from lint_policy_always_true), array['public.lint_probe: probe reads all'],
          'the lint names an always-true policy on a customer table');
select is((select array_agg(object::text) from lint_definer_search_path), array['lint_probe_definer()'],
          'the lint names a definer function without a fixed search path');
grant execute on function public.lint_probe_definer() to anon;
select is((select array_agg(object::text) from lint_anon_executable), array['lint_probe_definer()'],
          'the lint names a function the public key may run');

select * from finish();
rollback;
