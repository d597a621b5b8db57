-- What a hosted project already has and plain PostgreSQL lacks, for local runs
-- only (never pushed): the API roles and the schemas every project starts with.
--
-- The gateway connects as "authenticator" and switches, per request, to
-- "anon" (the public key), "authenticated" (a user's token) or "service_role"
-- (the secret key, which bypasses row-level security). Roles belong to the
-- cluster, so a second database in the same cluster finds them made.
do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role to authenticator;

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
grant usage on schema extensions to anon, authenticated, service_role;

-- The API roles may use the public schema; what they may do with each object
-- in it is up to the migrations.
grant usage on schema public to anon, authenticated, service_role;
