-- Schemas and defaults. "private" holds what the API must not expose (the
-- gateway serves the public schema only): helpers of the policies and
-- procedures, the record of requests already stored.
create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to authenticated, service_role;

-- A function is executable by everyone unless said otherwise; here nothing is
-- until a migration grants it by name.
alter default privileges in schema public revoke execute on functions from public;
alter default privileges in schema public revoke execute on functions from anon, authenticated;
alter default privileges in schema private revoke execute on functions from public;
-- Nothing in public is reachable by the API roles until a migration grants it.
alter default privileges in schema public revoke all on tables from anon, authenticated;
alter default privileges in schema public revoke all on sequences from anon, authenticated;
